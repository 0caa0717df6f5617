#!/usr/bin/env python3
"""Fails when an include crosses the program's layers the wrong way.

Below the core lie four libraries, each in its own folder:
- platform/ (QtCore services) includes nothing of the program above it;
- imaging/ includes only platform/;
- desktop/ includes only platform/ and imaging/ (a back end may read a picture);
- widgets/ includes only those three, never a core folder or a form.
A core file (a source of a pictora_*_core or pictora_activation_files library, or its
header) includes no form, no main window, no widget of ours and no QtWidgets header.
Every include of the program's own headers names its folder.
app/ is the top: no file outside it includes a header of app/. A feature folder (list,
options, viewing, activation, tools, companion) is handed what it works on and reaches no
window through its global (Form1, Form4, ...); a form may name only the global it defines.

`--src FOLDER` checks another copy of the sources (the test of this check uses it)."""
import argparse, os, re, sys

parser = argparse.ArgumentParser()
parser.add_argument("--src", default=os.path.join(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "src"))
src = parser.parse_args().src

BELOW = {
    "platform": {"platform"},
    "imaging": {"platform", "imaging"},
    "desktop": {"platform", "imaging", "desktop"},
    "widgets": {"platform", "imaging", "desktop", "widgets"},
}

FEATURES = {"list", "options", "viewing", "activation", "tools", "companion"}

qt_widgets = None
for cand in ("/usr/include/x86_64-linux-gnu/qt6/QtWidgets", "/usr/include/qt6/QtWidgets",
             "/usr/include/aarch64-linux-gnu/qt6/QtWidgets"):
    if os.path.isdir(cand):
        qt_widgets = set(os.listdir(cand))
        break


def library_sources(cmake_text, library):
    m = re.search(r"add_library\(\s*" + library + r"\s+STATIC(.*?)\)", cmake_text, re.S)
    if not m:
        return []
    return [w for w in m.group(1).split() if w.endswith(".cpp")]


# Core files: the sources of the core libraries and their headers; forms: what a folder adds
# to pictora_forms, and everything of app/.
core, forms = set(), set()
for folder in sorted(os.listdir(src)):
    cm = os.path.join(src, folder, "CMakeLists.txt")
    if folder in BELOW or not os.path.isfile(cm):
        continue
    text = open(cm, encoding="utf-8").read()
    for lib in re.findall(r"add_library\(\s*(pictora_\w+)", text):
        if lib.endswith("_core") or lib == "pictora_activation_files":
            for f in library_sources(text, lib):
                core.add(os.path.join(folder, f))
                core.add(os.path.join(folder, f[:-4] + ".h"))
    for block in re.findall(r"target_sources\(\s*pictora_forms\s+PRIVATE(.*?)\)", text, re.S):
        for f in block.split():
            if f.endswith(".cpp"):
                forms.add(os.path.join(folder, f))
                forms.add(os.path.join(folder, f[:-4] + ".h"))
if os.path.isdir(os.path.join(src, "app")):
    forms |= {os.path.join("app", f) for f in os.listdir(os.path.join(src, "app"))}
core -= forms

own = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Comments and literals, replaced by their line breaks before names are looked for.
not_code = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
window_global = re.compile(r"\bForm\d+\b")
defined_global = re.compile(r"\bTForm(\d+)\s*\*\s*(Form\1)\b")


def window_globals_used(text):
    """The window globals `text` names, with their lines, but the one it defines."""
    code = not_code.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    defined = {m.group(2) for m in defined_global.finditer(code)}
    used = {(m.group(0), code.count("\n", 0, m.start()) + 1) for m in window_global.finditer(code)}
    return sorted(((n, line) for n, line in used if n not in defined), key=lambda u: (u[1], u[0]))


system = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)
faults = []
checked = 0
for d, _, fs in os.walk(src):
    for f in fs:
        if not f.endswith((".cpp", ".h")):
            continue
        checked += 1
        path = os.path.join(d, f)
        rel = os.path.relpath(path, src).replace(os.sep, "/")
        layer = rel.split("/")[0]
        text = open(path, encoding="utf-8").read()
        for inc in own.findall(text):
            if "/" not in inc:
                faults.append(f"{rel}: \"{inc}\" does not name its folder")
                continue
            target = inc.split("/")[0]
            if target == "app" and layer != "app":
                faults.append(f"{rel}: includes \"{inc}\"; nothing outside app/ does")
                continue
            if layer in BELOW and target not in BELOW[layer]:
                faults.append(f"{rel}: {layer}/ includes \"{inc}\" from above it")
            if rel in core and (inc in forms or target == "widgets"):
                faults.append(f"{rel}: a core file includes \"{inc}\"")
        if layer in FEATURES:
            for name, line in window_globals_used(text):
                faults.append(f"{rel}:{line}: reaches a window through the global {name}; "
                              "hand in what it needs")
        if (rel in core or layer in ("platform", "imaging", "desktop")) and qt_widgets is not None:
            for inc in system.findall(text):
                name = inc.split("/")[-1]
                if inc.startswith("QtWidgets") or (inc.startswith("Q") and name in qt_widgets):
                    faults.append(f"{rel}: includes the widget header <{inc}>")
for fault in faults:
    print(fault)
if faults:
    sys.exit(1)
print(f"layers: {checked} files checked, {len(core)} core and {len(forms)} form files")
