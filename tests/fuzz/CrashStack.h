#pragma once

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
  #include <sanitizer/common_interface_defs.h>
#endif

/*  Where a replay crashed: while one is installed, a SIGSEGV, SIGBUS, SIGFPE,
    SIGILL or SIGABRT on any thread prints a line naming the input being
    replayed and the signal, then the stack of the thread it struck, named
    by function, file and line, before the signal goes on to what handled it
    before (the address sanitizer's report, or the end of the process). A
    bare "Segmentation fault" named the input at best and never the place.
    A sanitizer's report, which ends the process without a signal, is
    followed by a line naming the input.

    The process is dying and its heap may be what broke, so the handler
    allocates nothing and takes no lock: the names are made ready when it is
    installed, the return addresses are written as they are, and a child
    process (addr2line, on the program's own file) names them. An alarm ends
    the process should naming them take over a minute. The handler runs on
    a stack of its own, so a stack overflow is reported too. */

namespace replaywatch
{
class CrashStack
{
public:
    /** `replay` starts the line: "corpus replay of user_preset". Output goes
        to `fd`, which must outlive this. One at a time. */
    CrashStack (const char* replay, int fd)
    {
        copy (replayName, replay);
        output = fd;
        copy (inputName, "(no input yet)");
        prepareNames();
        // The first call loads the unwinder, which allocates: never in the handler.
        void* warm[2];
        ::backtrace (warm, 2);

        stack_t own {};
        own.ss_sp = altStack;
        own.ss_size = sizeof (altStack);
        ::sigaltstack (&own, &previousStack);

        struct sigaction action {};
        action.sa_sigaction = handle;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset (&action.sa_mask);
        for (int i = 0; i < signalCount; ++i)
            ::sigaction (signals[i], &action, &previous[i]);
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_death_callback (reported);
#endif
    }

    ~CrashStack()
    {
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_death_callback (nullptr);
#endif
        for (int i = 0; i < signalCount; ++i)
            ::sigaction (signals[i], &previous[i], nullptr);
        ::sigaltstack (&previousStack, nullptr);
    }

    CrashStack (const CrashStack&) = delete;
    CrashStack& operator= (const CrashStack&) = delete;

    /** The input the line names from now on. */
    static void setInput (const char* name) { copy (inputName, name); }

private:
    static constexpr int signals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
    static constexpr int signalCount = sizeof (signals) / sizeof (signals[0]);
    static constexpr int maxFrames = 64;

    template <std::size_t size>
    static void copy (char (&to)[size], const char* text)
    {
        std::strncpy (to, text, size - 1);
        to[size - 1] = '\0';
    }

    /** The program's file, and where it is loaded: addr2line takes addresses
        in the file, which a position-independent program is moved from. */
    static void prepareNames()
    {
        const auto length = ::readlink ("/proc/self/exe", programPath, sizeof (programPath) - 1);
        programPath[length > 0 ? length : 0] = '\0';
        ::dl_iterate_phdr ([] (dl_phdr_info* info, std::size_t, void*)
                           {
                               // The first is the program itself.
                               loadBase = info->dlpi_addr;
                               for (int i = 0; i < info->dlpi_phnum; ++i)
                                   if (info->dlpi_phdr[i].p_type == PT_LOAD)
                                   {
                                       const auto from = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
                                       const auto to = from + info->dlpi_phdr[i].p_memsz;
                                       programFrom = programFrom == 0 || from < programFrom ? from : programFrom;
                                       programTo = to > programTo ? to : programTo;
                                   }
                               return 1;
                           },
                           nullptr);
    }

    static void put (const char* text) { (void) ! ::write (output, text, std::strlen (text)); }

    static const char* nameOf (int signal)
    {
        switch (signal)
        {
            case SIGSEGV: return "SIGSEGV";
            case SIGBUS: return "SIGBUS";
            case SIGFPE: return "SIGFPE";
            case SIGILL: return "SIGILL";
            case SIGABRT: return "SIGABRT";
            default: return "a signal";
        }
    }

    /** "0x" and the hexadecimal digits of a number, into `to` (19 bytes). */
    static void hex (std::uintptr_t value, char* to)
    {
        char digits[16];
        int n = 0;
        do
        {
            digits[n++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value != 0 && n < 16);
        *to++ = '0';
        *to++ = 'x';
        while (n > 0)
            *to++ = digits[--n];
        *to = '\0';
    }

    /** Names the program's own frames with addr2line, in a child process. */
    static void nameFrames (void* const* frames, int count)
    {
        static char texts[maxFrames][20];
        static char* arguments[maxFrames + 8];
        int n = 0;
        arguments[n++] = const_cast<char*> ("addr2line");
        arguments[n++] = const_cast<char*> ("-C");
        arguments[n++] = const_cast<char*> ("-f");
        arguments[n++] = const_cast<char*> ("-i");
        arguments[n++] = const_cast<char*> ("-p");
        arguments[n++] = const_cast<char*> ("-e");
        arguments[n++] = programPath;
        for (int i = 0; i < count; ++i)
        {
            const auto address = reinterpret_cast<std::uintptr_t> (frames[i]);
            if (address < programFrom || address >= programTo)
                continue;
            // A return address is the instruction after the call: the call's line is the one before it.
            hex (address - loadBase - 1, texts[i]);
            arguments[n++] = texts[i];
        }
        arguments[n] = nullptr;
        if (programPath[0] == '\0' || n == 7)
            return;
        const auto child = ::fork();
        if (child == 0)
        {
            ::dup2 (output, 1);
            ::execvp ("addr2line", arguments);
            ::_exit (127);
        }
        if (child > 0)
        {
            int status = 0;
            while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
            {
            }
        }
    }

    static void reported()
    {
        put (replayName);
        put (": ");
        put (inputName);
        put (" ended with the sanitizer's report above\n");
    }

    static void handle (int signal, siginfo_t* info, void*)
    {
        // Should the stack not be named within a minute, the process ends all the same.
        ::alarm (60);
        put (replayName);
        put (": ");
        put (inputName);
        put (" ended with ");
        put (nameOf (signal));
        put ("; the stack of the thread it struck:\n");
        void* frames[maxFrames];
        const int count = ::backtrace (frames, maxFrames);
        ::backtrace_symbols_fd (frames, count, output);
        put ("named:\n");
        nameFrames (frames, count);

        for (int i = 0; i < signalCount; ++i)
            if (signals[i] == signal)
                ::sigaction (signal, &previous[i], nullptr);
        // A fault the processor raised comes again when the handler returns,
        // to the handler before; one sent (abort, the watchdog) is sent again.
        if (info == nullptr || info->si_code <= 0)
            ::raise (signal);
    }

    static inline char replayName[256];
    static inline char inputName[512];
    static inline char programPath[4096];
    static inline std::uintptr_t loadBase = 0, programFrom = 0, programTo = 0;
    static inline int output = 2;
    static inline struct sigaction previous[signalCount];
    static inline stack_t previousStack;
    // Room for the address sanitizer's report too, which the handler hands on to.
    alignas (16) static inline char altStack[1 << 18];
};
} // namespace replaywatch
