# What a sanitizer's or libFuzzer's report says, without addresses, sizes or
# process ids, for fuzz/run.sh to tell one find from another: its kind, and
# the top three frames of its stack below the sanitizers', the fuzzer's and
# the C library's own, or its place (a runtime error's file and line).
#
# A hang (libFuzzer's timeout) is told by its first frame in our own code
# instead, less the line: its stack is wherever the alarm landed, often in
# the framework's or the standard library's string code under the loop, and
# anywhere in the looping function's body. A leak is told by its first frame
# in our own code with its line, where our code made the block that was
# never freed: the callers above it are as many as the paths that reach it.
# A frame is our own when its source file lies under one of the project's
# folders (src, fuzz, tests, bench) by an absolute path, "." and ".." taken
# away, that goes through no build folder and not through /usr (the
# framework's modules, the system's headers); and when it is outside the
# framework's files and namespaces. The C library's frames name their
# sources by relative paths ("./string/../sysdeps/..."), and Debian's
# packages were built under /build.
#
# A frame is its whole function name, less the parameters, with the file and
# line it stands at: "ns::(anonymous namespace)::readPins at Pins.cpp:41".
# Names are kept whole because a name cut at its first parenthesis makes
# every function of an anonymous namespace that namespace, and two crashes
# in one file's helpers one find; the line tells apart two places in one
# function. A frame with no source line keeps its module instead.
# awk -f fuzz/signature.awk < report

# The text less its last balanced parenthesised group and what follows it
# ("f(int) const" -> "f"), or the text itself when it does not end in one.
function withoutParameters(f,    i, depth, c, tail) {
    tail = f
    sub(/( (const|volatile|noexcept|&|&&))+$/, "", tail)
    if (tail !~ /\)$/)
        return f
    depth = 0
    for (i = length(tail); i > 0; i--) {
        c = substr(tail, i, 1)
        if (c == ")")
            depth++
        else if (c == "(" && --depth == 0)
            return substr(tail, 1, i - 1)
    }
    return f
}

# The path with "." and ".." taken away (a relative one starting with ".").
function resolved(path,    n, parts, kept, k, i, result) {
    n = split(path, parts, "/")
    k = 0
    for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".")
            continue
        if (parts[i] == "..") {
            if (k > 0)
                k--
        } else
            kept[++k] = parts[i]
    }
    result = path ~ /^\// ? "" : "."
    for (i = 1; i <= k; i++)
        result = result "/" kept[i]
    return result
}

function underOurFolders(path) {
    path = resolved(path)
    return path ~ /^\// && path !~ /^\/usr\// && path !~ /\/build\// && path ~ /\/(src|fuzz|tests|bench)\//
}

# "<function> <place>": the place is a file and line (its column dropped),
# or a module in parentheses (its offset dropped).
# Sets ownFrame to the frame less its line when the frame is our own, or "",
# and ownPlace to the frame with its line then.
function frameOf(text,    place, n, parts, path) {
    sub(/ \(BuildId: [0-9a-f]+\)$/, "", text)
    place = ""
    ownFrame = ownPlace = ""
    if (match(text, / [^ ]+:[0-9]+(:[0-9]+)?$/)) {
        place = substr(text, RSTART + 1)
        text = substr(text, 1, RSTART - 1)
        if (place ~ /:[0-9]+:[0-9]+$/)
            sub(/:[0-9]+$/, "", place)
        path = place
        sub(/:[0-9]+$/, "", path)
        n = split(place, parts, "/")
        place = parts[n]
        if (underOurFolders(path) && place !~ /^juce_/ && text !~ /^(juce|std|Steinberg)::/) {
            ownPlace = withoutParameters(text) " at " place
            ownFrame = ownPlace
            sub(/:[0-9]+$/, "", ownFrame)
        }
    } else if (match(text, / \([^ ()]*\+0x[0-9a-f]+\)$/)) {
        place = substr(text, RSTART + 2, RLENGTH - 3)
        text = substr(text, 1, RSTART - 1)
        sub(/\+0x[0-9a-f]+$/, "", place)
        n = split(place, parts, "/")
        place = parts[n]
    }
    text = withoutParameters(text)
    return place == "" ? text : text " at " place
}

!kind && /ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer):/ {
    sub(/.*ERROR: /, ""); split($0, w, " "); kind = w[1] " " w[2]; next
}
!kind && / runtime error: / {
    place = $1; sub(/:[0-9]+:$/, "", place); sub(/.* runtime error: /, "");
    sub(/[-0-9].*/, ""); kind = "runtime error: " $0 " at " place; next
}
# Our own frame from the first stack only: a report goes on with others
# (where a block was made and freed, other threads).
kind && !stackDone && /^ *#[0-9]+ 0x[0-9a-f]+ / { inStack = 1 }
kind && inStack && !/^ *#[0-9]+ 0x[0-9a-f]+ / { inStack = 0; stackDone = 1 }
kind && /^ *#[0-9]+ 0x[0-9a-f]+ in / {
    f = $0; sub(/^ *#[0-9]+ 0x[0-9a-f]+ in /, "", f)
    f = frameOf(f)
    if (f ~ /^(__sanitizer|__asan|__interceptor|__lsan|__ubsan|fuzzer::|__pthread_kill|raise( |$)|abort( |$)|std::terminate|__cxa|__gnu_cxx|malloc( |$)|calloc( |$)|realloc( |$)|free( |$)|operator)/)
        next
    if (n < 3)
        frames = frames (n++ ? " < " : "") f
    if (own == "" && inStack) {
        own = ownFrame
        ownWithLine = ownPlace
    }
}
END {
    gsub(/0x[0-9a-f]+|[0-9]+ (bytes?|seconds?)/, "", kind)
    if (kind ~ /^libFuzzer: timeout/ && own != "")
        frames = own
    if (kind ~ /^LeakSanitizer/ && ownWithLine != "")
        frames = ownWithLine
    print kind (frames ? " in " frames : "")
}
