#!/usr/bin/env python3
"""Checks every #include "..." between our own files in src/ against the
table of allowed arrows between folders (ARCHITECTURE.md shows the same
table, and a picture of it). An include that the table does not allow fails, with
the file, the line and the arrow it would add. Pure text, no compiler: it
runs in a second.

Usage (from anywhere):
    tools/includes/check_arrows.py [src-dir]

A file belongs to the deepest folder named in FOLDERS that holds it; the
files at the top of src/ (the JUCE include wrappers and Product.h) belong to
"" and may be included from everywhere. Includes within one folder are always allowed."""
import os, re, sys

# The folders, deepest first where one lies inside another.
FOLDERS = [
    "ui/panel/pinmatrix", "ui/panel/presets", "ui/panel", "ui/pages", "ui/foundation",
    "plugin", "state", "engine", "fx", "dsp", "matrix", "params",
]

# Which folders a folder's files may include: the arrows in use, no more.
# Everything below ui/ is the instrument without its editor; the editor sits
# on top and only its panel knows the processor.
INSTRUMENT = ["params", "matrix", "fx", "engine", "state"]
ARROWS = {
    "params": [],
    "matrix": [],
    "dsp": [],
    "fx": ["matrix", "dsp"],
    "engine": ["params", "matrix", "dsp", "fx"],         # never state/ or plugin/
    "state": ["params", "matrix", "fx", "engine"],
    "plugin": INSTRUMENT,
    "ui/foundation": [],                                  # only two files of state/, below
    "ui/pages": ["ui/foundation", "params", "fx", "engine"],
    "ui/panel": ["ui/foundation", "ui/pages", "ui/panel/pinmatrix", "ui/panel/presets", "plugin", "matrix", "state"],
    "ui/panel/pinmatrix": ["ui/foundation", "matrix"],
    "ui/panel/presets": ["ui/foundation", "state"],
}

# Single files a folder may include beyond its arrows.
FILE_ARROWS = {
    # The editor factory (createEditor) is the one place below ui/ that knows the editor.
    "plugin/OrvoProcessor.cpp": ["ui/panel/OrvoEditor.h"],
    # The editor's settings live in the user folders and pass the properties
    # file check before the framework reads them; nothing else of the instrument.
    "ui/foundation": ["state/UserFolders.h", "state/PropertiesFileCheck.h"],
}

# Generic widgets know only their model or source interfaces: everything
# they include, followed through every file it includes in turn, stays in
# the top files, ui/foundation (and the user folders it may read) and the
# widget's own folder. A file pattern applies as soon as such a file exists.
GENERIC_WIDGETS = [
    (re.compile(r"^ui/panel/pinmatrix/PinMatrix\.(h|cpp)$"), "ui/panel/pinmatrix"),
    (re.compile(r"^ui/panel/presets/PresetBrowser\.(h|cpp)$"), "ui/panel/presets"),
    (re.compile(r"^ui/foundation/controls/StepEditor\.(h|cpp)$"), "ui/foundation"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')

# A theme's look is decided once, in its palette: paint code and layout read
# the palette's facts and never ask which theme is in use. Only the palette,
# the shells (the family's and the instrument's, which cycle, apply and
# adjust the themes) and the settings (which store one) know a theme by name.
THEME_FILES = re.compile(r"^ui/(foundation/(Palette|EditorShell|UserSettings)|panel/OrvoEditor)\.(h|cpp)$")
THEME_NAME = re.compile(r"\bthemeInUse\b|\bThemeName\s*::")


def folder_of(rel):
    for folder in FOLDERS:
        if rel.startswith(folder + "/"):
            return folder
    return "" if "/" not in rel else rel.split("/")[0]


def allowed(rel, target):
    a, b = folder_of(rel), folder_of(target)
    if b == "" or a == b:
        return True
    if b in ARROWS.get(a, []):
        return True
    return target in FILE_ARROWS.get(rel, []) or target in FILE_ARROWS.get(a, [])


def without_comments(text):
    """The text with // and /* */ comments blanked (line breaks kept), so a
    comment may name a theme."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\])*"', re.S)
    def blank(m):
        token = m.group(0)
        return token if token.startswith('"') else re.sub(r"[^\n]", " ", token)
    return pattern.sub(blank, text)


def theme_name_tests(src, rel):
    """Lines outside the theme files that test which theme is in use."""
    if THEME_FILES.match(rel):
        return []
    with open(os.path.join(src, rel), encoding="utf-8") as f:
        code = without_comments(f.read())
    return [f"src/{rel}:{number}: asks for the theme by name ({line.strip()}); read a fact of the palette instead"
            for number, line in enumerate(code.split("\n"), 1) if THEME_NAME.search(line)]


def table_disagreements(markdown):
    """Where ARCHITECTURE.md's table of arrows says other than ARROWS and
    FILE_ARROWS: a row names its folders in backticks, then the folders and
    single files they may include in backticks (anything else is prose)."""
    said, files = {}, set()
    with open(markdown, encoding="utf-8") as f:
        for line in f:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if not line.startswith("|") or len(cells) != 2:
                continue
            sources = [t for t in re.findall(r"`([^`]+)`", cells[0]) if t in ARROWS]
            targets = re.findall(r"`([^`]+)`", cells[1])
            for source in sources:
                said[source] = {t for t in targets if t in ARROWS}
            files |= {t for t in targets if t.endswith(".h")}
    problems = []
    for folder, targets in ARROWS.items():
        if said.get(folder) != set(targets):
            problems.append(f"ARCHITECTURE.md: {folder} may include {sorted(said.get(folder, set()))} "
                            f"by its table, {sorted(targets)} by this check")
    wanted = {t for targets in FILE_ARROWS.values() for t in targets}
    if files != wanted:
        problems.append(f"ARCHITECTURE.md: single files {sorted(files)} by its table, {sorted(wanted)} by this check")
    return problems


def main():
    src = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                          os.path.join(os.path.dirname(__file__), "..", "..", "src"))
    includes = {}
    for dirpath, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            found = []
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m and os.path.isfile(os.path.join(src, m.group(1))):
                        found.append((number, m.group(1)))
            includes[rel] = found

    failures = []
    for rel, found in sorted(includes.items()):
        for number, target in found:
            if not allowed(rel, target):
                failures.append(f"src/{rel}:{number}: includes {target}: "
                                f"{folder_of(rel) or 'src'} -> {folder_of(target) or 'src'} is not an allowed arrow")

    for rel in sorted(includes):
        for pattern, home in GENERIC_WIDGETS:
            if not pattern.match(rel):
                continue
            seen, path = set(), {rel: None}
            stack = [rel]
            while stack:
                current = stack.pop()
                for number, target in includes.get(current, []):
                    if target in seen:
                        continue
                    seen.add(target)
                    path[target] = current
                    inside = (folder_of(target) in ("", "ui/foundation") or target.startswith(home + "/")
                              or target in FILE_ARROWS["ui/foundation"])
                    if not inside:
                        chain, step = [target], current
                        while step is not None:
                            chain.append(step)
                            step = path[step]
                        failures.append(f"src/{rel}: a generic widget reaches {target} "
                                        f"({' <- '.join(chain)}); it may know only its model or source interface")
                    else:
                        stack.append(target)

    for rel in sorted(includes):
        failures += theme_name_tests(src, rel)

    markdown = os.path.join(src, "..", "ARCHITECTURE.md")
    if os.path.isfile(markdown):
        failures += table_disagreements(markdown)

    for line in failures:
        print(line)
    count = sum(len(v) for v in includes.values())
    print(f"{count} includes in {len(includes)} files checked, {len(failures)} not allowed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
