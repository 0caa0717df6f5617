#!/usr/bin/env python3
"""Checks that Windows PE files (64-bit) will load: every imported DLL's name can be read,
and the thread-local storage directory the header names holds addresses inside the image.
A file damaged after linking (bytes inserted into a section) fails both, where the loader
would crash before `main` without a word.

  scripts/check-pe.py FILE...    names each damaged file; exits 1 when there is one
"""
import struct
import sys


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        sections = struct.unpack_from("<H", data, pe + 6)[0]
        optional_size = struct.unpack_from("<H", data, pe + 20)[0]
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x20B:
            raise ValueError("not a 64-bit PE file")
        self.base = struct.unpack_from("<Q", data, optional + 24)[0]
        self.size = struct.unpack_from("<I", data, optional + 56)[0]
        self.directories = optional + 112
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            vsize, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((rva, max(vsize, raw_size), raw))

    def directory(self, index):
        return struct.unpack_from("<I", self.data, self.directories + 8 * index)[0]

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        return None

    def inside(self, address):
        return self.base <= address < self.base + self.size

    def imports_readable(self):
        at = self.offset(self.directory(1))
        while at is not None and at + 20 <= len(self.data):
            name_rva = struct.unpack_from("<I", self.data, at + 12)[0]
            if name_rva == 0:
                return True
            name = self.offset(name_rva)
            end = self.data.find(b"\0", name) if name is not None else -1
            if end < 0 or not self.data[name:end].lower().endswith(b".dll"):
                return False
            at += 20
        return self.directory(1) == 0

    def tls_readable(self):
        if self.directory(9) == 0:
            return True
        at = self.offset(self.directory(9))
        if at is None or at + 32 > len(self.data):
            return False
        start, end, index, callbacks = struct.unpack_from("<QQQQ", self.data, at)
        return (self.inside(start) and start <= end and self.inside(index)
                and (callbacks == 0 or self.inside(callbacks)))


def problem(path):
    with open(path, "rb") as file:
        data = file.read()
    try:
        image = Image(data)
    except (ValueError, struct.error) as error:
        return str(error)
    if not image.imports_readable():
        return "its imported DLLs cannot be read"
    if not image.tls_readable():
        return "its thread-local storage directory is not valid"
    return None


def main(files):
    damaged = 0
    for path in files:
        found = problem(path)
        if found:
            print(f"{path}: damaged: {found}", file=sys.stderr)
            damaged += 1
    return 1 if damaged else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
