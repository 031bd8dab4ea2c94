#!/usr/bin/env python3
"""Compiles every header alone (twice, for the include guard), and on request
every source, with the flags the build uses. In the build a header that leans
on what it does not include still compiles wherever the files including it
happen to include that first; here it fails. Syntax only, nothing is written.

The debug build compiles every source on its own includes (the framework's
precompiled header goes only to a source that reads that header first
anyway), so a header whose own source (Name.cpp beside Name.h) includes it first is
already compiled alone there: "headers" compiles the others, and checks that
every header has its #pragma once. "every-header" compiles each one alone.

Usage (from the repository root, after configuring a build):
    tools/includes/check_includes.py build/debug [headers|every-header|sources|all] [path-prefix ...]
JOBS sets how many compilers run at once (default 3)."""
import json, os, re, shlex, subprocess, sys, concurrent.futures as cf

build = sys.argv[1]
what = sys.argv[2] if len(sys.argv) > 2 else "all"
prefixes = sys.argv[3:] or ["src/"]
root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
cc = json.load(open(os.path.join(build, "compile_commands.json")))
base = None
for e in cc:
    if "/src/plugin/OrvoProcessor.cpp" in e["file"]:
        base = e
        break
args = shlex.split(base["command"])
flags = []
skip = False
for a in args[1:]:
    if skip:
        skip = False
        continue
    if a in ("-include", "-o", "-c"):
        skip = True
        continue
    if a == "-Winvalid-pch":
        continue
    flags.append(a)
src = os.path.join(root, "src")

def first_include(source):
    """The file a source includes first, as written, comments aside."""
    text = open(source, encoding="utf-8").read()
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    m = re.search(r'^\s*#\s*include\s*[<"]([^">]+)[">]', text, re.M)
    return m.group(1) if m else None

def opens_with(source, header):
    """Whether the source reads the header first: its first include is the
    header, or one of our headers whose first include leads there."""
    for _ in range(17):
        first = first_include(source)
        if first == header:
            return True
        if first is None or not os.path.exists(os.path.join(src, first)):
            return False
        source = os.path.join(src, first)
    return False

# A source the precompiled header is forced in front of must read that header
# first anyway, or the build no longer proves that it includes what it uses.
notFirst = [os.path.relpath(e["file"], root) for e in cc
            if "cmake_pch.hxx" in e["command"] and e["file"].startswith(src + os.sep)
            and e["file"].endswith(".cpp") and not opens_with(e["file"], "JuceIncludes.h")]

jobs = []
byOwnSource = []
noPragma = []
for dirpath, _, files in os.walk(src):
    for f in sorted(files):
        path = os.path.join(dirpath, f)
        rel = os.path.relpath(path, root)
        if not any(rel.startswith(p) for p in prefixes):
            continue
        if f.endswith(".h") and what in ("headers", "every-header", "all"):
            inc = os.path.relpath(path, src)
            own = path[:-2] + ".cpp"
            if what == "headers" and os.path.exists(own) and first_include(own) in (inc, f):
                byOwnSource.append(rel)
                if not re.search(r"^#pragma once", open(path, encoding="utf-8").read(), re.M):
                    noPragma.append(rel)
            else:
                jobs.append((rel, f'#include "{inc}"\n#include "{inc}"\n'))
        elif f.endswith(".cpp") and what in ("sources", "all"):
            jobs.append((rel, None))

def run(job):
    rel, text = job
    if text is None:
        cmd = [args[0]] + flags + ["-fsyntax-only", os.path.join(root, rel)]
        p = subprocess.run(cmd, capture_output=True, text=True, cwd=base["directory"])
    else:
        cmd = [args[0]] + flags + ["-fsyntax-only", "-x", "c++", "-"]
        p = subprocess.run(cmd, input=text, capture_output=True, text=True, cwd=base["directory"])
    return rel, p.returncode, p.stderr

failed = 0
with cf.ThreadPoolExecutor(int(os.environ.get("JOBS", "3"))) as ex:
    for rel, rc, err in ex.map(run, jobs):
        if rc != 0 or err.strip():
            failed += rc != 0
            print(f"== {rel} ({'FAIL' if rc else 'warn'})")
            lines = [l for l in err.splitlines() if "error" in l or "warning" in l]
            print("\n".join(lines[:6]))
for rel in noPragma:
    print(f"== {rel} (FAIL)\nno #pragma once")
failed += len(noPragma)
for rel in notFirst:
    print(f"== {rel} (FAIL)\ncompiled with the framework's precompiled header, but does not read JuceIncludes.h first (configure the build again)")
failed += len(notFirst)
if byOwnSource:
    print(f"{len(byOwnSource)} headers are compiled alone by the build, first in their own source")
print(f"{len(jobs)} checked, {failed} failed")
sys.exit(1 if failed else 0)
