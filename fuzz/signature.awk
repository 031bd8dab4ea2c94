# What a sanitizer's or libFuzzer's report says, without addresses, sizes or
# process ids, for fuzz/run.sh to tell one find from another: its kind, and
# the top three frames of its stack below the sanitizers', the fuzzer's and
# the C library's own, or its place (a runtime error's file and line).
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

# "<function> <place>": the place is a file and line (its column dropped),
# or a module in parentheses (its offset dropped).
function frameOf(text,    place, n, parts) {
    sub(/ \(BuildId: [0-9a-f]+\)$/, "", text)
    place = ""
    if (match(text, / [^ ]+:[0-9]+(:[0-9]+)?$/)) {
        place = substr(text, RSTART + 1)
        text = substr(text, 1, RSTART - 1)
        if (place ~ /:[0-9]+:[0-9]+$/)
            sub(/:[0-9]+$/, "", place)
        n = split(place, parts, "/")
        place = parts[n]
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
kind && n < 3 && /^ *#[0-9]+ 0x[0-9a-f]+ in / {
    f = $0; sub(/^ *#[0-9]+ 0x[0-9a-f]+ in /, "", f)
    f = frameOf(f)
    if (f !~ /^(__sanitizer|__asan|__interceptor|__lsan|__ubsan|fuzzer::|__pthread_kill|raise( |$)|abort( |$)|std::terminate|__cxa|__gnu_cxx|malloc( |$)|calloc( |$)|realloc( |$)|free( |$)|operator)/)
        frames = frames (n++ ? " < " : "") f
}
END { gsub(/0x[0-9a-f]+|[0-9]+ (bytes?|seconds?)/, "", kind); print kind (frames ? " in " frames : "") }
