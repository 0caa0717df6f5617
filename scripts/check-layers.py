#!/usr/bin/env python3
"""Fails when an include crosses the program's layers the wrong way:
- a platform file includes anything of the program above the platform;
- a core file (a source of a pictora_*_core library or of pictora_platform, or its header)
  includes a form, the main window or a widget header;
- an include of the program's own header does not name its folder."""
import os, re, sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
src = os.path.join(root, "src")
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

core, forms = set(), set()
for folder in sorted(os.listdir(src)):
    cm = os.path.join(src, folder, "CMakeLists.txt")
    if not os.path.isfile(cm):
        continue
    text = open(cm, encoding="utf-8").read()
    names = re.findall(r"add_library\(\s*(pictora_\w+)", text)
    for lib in names:
        files = library_sources(text, lib)
        target = core if (lib.endswith("_core") or lib == "pictora_platform") else forms
        for f in files:
            target.add(os.path.join(folder, f))
            target.add(os.path.join(folder, f[:-4] + ".h"))
    for block in re.findall(r"target_sources\(\s*pictora_forms\s+PRIVATE(.*?)\)", text, re.S):
        for f in block.split():
            if f.endswith(".cpp"):
                forms.add(os.path.join(folder, f))
                forms.add(os.path.join(folder, f[:-4] + ".h"))
forms |= {os.path.join("app", f) for f in os.listdir(os.path.join(src, "app"))}
core -= forms

own = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
system = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)
faults = []
for d, _, fs in os.walk(src):
    for f in fs:
        if not f.endswith((".cpp", ".h")):
            continue
        path = os.path.join(d, f)
        rel = os.path.relpath(path, src)
        text = open(path, encoding="utf-8").read()
        for inc in own.findall(text):
            if "/" not in inc:
                faults.append(f"{rel}: \"{inc}\" does not name its folder")
            if rel.startswith("platform/") and not inc.startswith("platform/"):
                faults.append(f"{rel}: the platform includes \"{inc}\" from above it")
            if rel in core and inc in forms:
                faults.append(f"{rel}: a core file includes the form \"{inc}\"")
        if rel in core and qt_widgets is not None:
            for inc in system.findall(text):
                name = inc.split("/")[-1]
                if inc.startswith("QtWidgets") or (inc.startswith("Q") and name in qt_widgets):
                    faults.append(f"{rel}: a core file includes the widget header <{inc}>")
for fault in faults:
    print(fault)
if faults:
    sys.exit(1)
print(f"layers: {len(core)} core and {len(forms)} form files checked")
