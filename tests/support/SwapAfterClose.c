/* Loaded into a program with LD_PRELOAD: the moment the program first
   closes a file named in ORVO_SWAP_AFTER_CLOSE, another file is renamed into
   its place, as a sync tool or another program might do between a check
   that read the file and whatever the program does next. The variable holds
   pairs of lines: the file (its real path, as /proc names it), then the file
   put in its place. Each pair is swapped once. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { maxPairs = 4 };
static int swapped[maxPairs];

static void swapIfWatched (const char* closed)
{
    const char* list = getenv ("ORVO_SWAP_AFTER_CLOSE");
    for (int pair = 0; list != NULL && *list != 0 && pair < maxPairs; ++pair)
    {
        const char* watchedEnd = strchr (list, '\n');
        if (watchedEnd == NULL)
            return;
        const char* replacement = watchedEnd + 1;
        const char* replacementEnd = strchr (replacement, '\n');
        const size_t replacementLength = replacementEnd != NULL ? (size_t) (replacementEnd - replacement) : strlen (replacement);
        if ((size_t) (watchedEnd - list) == strlen (closed) && strncmp (list, closed, strlen (closed)) == 0
            && ! __atomic_exchange_n (&swapped[pair], 1, __ATOMIC_SEQ_CST) && replacementLength < PATH_MAX)
        {
            char from[PATH_MAX];
            memcpy (from, replacement, replacementLength);
            from[replacementLength] = 0;
            rename (from, closed);
        }
        list = replacementEnd != NULL ? replacementEnd + 1 : replacement + replacementLength;
    }
}

int close (int fd)
{
    static int (*closeFile) (int);
    if (closeFile == NULL)
        closeFile = (int (*) (int)) dlsym (RTLD_NEXT, "close");

    char path[PATH_MAX];
    ssize_t length = -1;
    if (getenv ("ORVO_SWAP_AFTER_CLOSE") != NULL)
    {
        char link[64];
        snprintf (link, sizeof link, "/proc/self/fd/%d", fd);
        length = readlink (link, path, sizeof path - 1);
    }
    const int result = closeFile (fd);
    if (length > 0)
    {
        path[length] = 0;
        swapIfWatched (path);
    }
    return result;
}
