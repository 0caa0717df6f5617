#!/usr/bin/env python3
"""Fails when a target could miss the program's strict flags.

- Every add_library/add_executable of the project goes through pictora_add_library /
  pictora_add_executable (cmake/PictoraTargets.cmake), the one place that sets the flags.
- In a configured build's compile_commands.json, every .cpp under src/ is compiled exactly
  once (no source in two targets), with -Werror=shadow and QT_NO_CAST_FROM_ASCII.

  scripts/check-targets.py BUILD_DIR      checks the project and that build
  scripts/check-targets.py --selftest     checks that each kind of fault is caught"""
import json, os, re, shutil, sys, tempfile

RAW = re.compile(r"(?<![\w])add_(library|executable)\s*\(", re.I)
FLAGS = ("-Werror=shadow", "-DQT_NO_CAST_FROM_ASCII")


def cmake_faults(root):
    faults = []
    for d, dirs, files in os.walk(root):
        dirs[:] = [x for x in dirs if not x.startswith((".", "build"))]
        for f in files:
            if f != "CMakeLists.txt":
                continue
            path = os.path.join(d, f)
            for n, line in enumerate(open(path, encoding="utf-8"), 1):
                code = line.split("#", 1)[0]
                if RAW.search(code):
                    faults.append(f"{os.path.relpath(path, root)}:{n}: a target made without "
                                  "pictora_add_library/pictora_add_executable")
    return faults


def compile_faults(root, commands):
    src = os.path.join(root, "src")
    seen = {}
    faults = []
    for entry in commands:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if not path.startswith(src + os.sep) or not path.endswith(".cpp"):
            continue
        rel = os.path.relpath(path, root)
        seen[rel] = seen.get(rel, 0) + 1
        command = entry.get("command") or " ".join(entry.get("arguments", []))
        for flag in FLAGS:
            if flag not in command:
                faults.append(f"{rel}: compiled without {flag}")
    for rel, count in sorted(seen.items()):
        if count > 1:
            faults.append(f"{rel}: compiled {count} times")
    return faults, len(seen)


def check(root, build):
    faults = cmake_faults(root)
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        more, count = compile_faults(root, json.load(f))
    return faults + more, count


def selftest():
    scratch = tempfile.mkdtemp()
    try:
        os.makedirs(os.path.join(scratch, "src", "a"))
        with open(os.path.join(scratch, "src", "a", "CMakeLists.txt"), "w") as f:
            f.write("pictora_add_library(a STATIC a.cpp)\n# add_library( in a comment\n"
                    "add_library(b STATIC b.cpp)\n")
        good = "c++ -Werror=shadow -DQT_NO_CAST_FROM_ASCII -c"
        commands = [
            {"directory": scratch, "file": "src/a/a.cpp", "command": good},
            {"directory": scratch, "file": "src/a/b.cpp", "command": "c++ -c"},
            {"directory": scratch, "file": "src/a/c.cpp", "command": good},
            {"directory": scratch + "/build", "file": "../src/a/c.cpp", "command": good},
            {"directory": scratch, "file": "tests/t.cpp", "command": "c++ -c"},
        ]
        faults = cmake_faults(scratch) + compile_faults(scratch, commands)[0]
        expected = ["src/a/CMakeLists.txt:3:", "src/a/b.cpp: compiled without -Werror=shadow",
                    "src/a/b.cpp: compiled without -DQT_NO_CAST_FROM_ASCII",
                    "src/a/c.cpp: compiled 2 times"]
        missed = [e for e in expected if not any(f.startswith(e) for f in faults)]
        if missed or len(faults) != len(expected):
            print("check-targets self-test: expected", expected, "got", faults)
            return 1
        print(f"check-targets: {len(faults)} faults caught")
        return 0
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    if sys.argv[1:] == ["--selftest"]:
        sys.exit(selftest())
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults, count = check(root, sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build"))
    for fault in faults:
        print(fault)
    print(f"targets: {count} program sources, each compiled once with the strict flags"
          if not faults else f"targets: {len(faults)} faults")
    sys.exit(1 if faults else 0)
