#!/usr/bin/env python3
"""The mitigations the release's programs carry, read from their PE headers.

Usage: pe_mitigations.py VERSION ZIP64 ZIP32 SETUP
Each missing one is a line on stderr and the exit code is 1. morven.exe of each zip: ASLR with
relocations (high-entropy on 64-bit), DEP, terminal-server aware, large-address aware (32-bit),
no section both writable and executable, a load configuration that asks for imports from the
system folder, the stack protector's and the checked calls' library linked in, and a manifest
that is long-path aware and says VERSION. The installer: a long-path-aware manifest.
"""
import re
import struct
import sys
import zipfile

DYNAMIC_BASE, HIGH_ENTROPY_VA, NX_COMPAT, TERMINAL_SERVER_AWARE = 0x40, 0x20, 0x100, 0x8000
RELOCS_STRIPPED, LARGE_ADDRESS_AWARE = 0x1, 0x20
WRITE, EXECUTE = 0x80000000, 0x20000000
LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE image")
        sections = struct.unpack_from("<H", data, pe + 6)[0]
        optional_size, self.characteristics = struct.unpack_from("<HH", data, pe + 20)
        optional = pe + 24
        self.wide = struct.unpack_from("<H", data, optional)[0] == 0x20B
        self.dll_characteristics = struct.unpack_from("<H", data, optional + 70)[0]
        directories = optional + (112 if self.wide else 96)
        count = struct.unpack_from("<I", data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)]
        self.sections = []
        for i in range(sections):
            entry = optional + optional_size + 40 * i
            name = data[entry:entry + 8].rstrip(b"\0").decode("latin-1")
            vsize, rva, rsize, raw = struct.unpack_from("<IIII", data, entry + 8)
            flags = struct.unpack_from("<I", data, entry + 36)[0]
            self.sections.append((name, rva, max(vsize, rsize), raw, flags))

    def offset(self, rva):
        for _, start, size, raw, _ in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} lies in no section")

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)


def manifest(data):
    found = re.search(rb"<assembly.*?</assembly>", data, re.S)
    return found.group(0).decode("utf-8", "replace") if found else ""


def check_program(name, data, version, wide, problems):
    def need(condition, what):
        if not condition:
            problems.append(f"{name}: {what}")

    image = Image(data)
    need(image.wide == wide, "the wrong architecture")
    dll = image.dll_characteristics
    need(dll & DYNAMIC_BASE, "no ASLR (DYNAMIC_BASE)")
    need(image.directory(5)[1] > 0 and not image.characteristics & RELOCS_STRIPPED, "no relocations for ASLR")
    need(dll & NX_COMPAT, "no DEP (NX_COMPAT)")
    need(dll & TERMINAL_SERVER_AWARE, "not TERMINAL_SERVER_AWARE")
    if wide:
        need(dll & HIGH_ENTROPY_VA, "no high-entropy ASLR (HIGH_ENTROPY_VA)")
    else:
        need(image.characteristics & LARGE_ADDRESS_AWARE, "not LARGE_ADDRESS_AWARE")
    for section, _, _, _, flags in image.sections:
        need(flags & (WRITE | EXECUTE) != (WRITE | EXECUTE), f"section {section} is writable and executable")
    rva, size = image.directory(10)
    flags_at = 78 if wide else 54
    if rva == 0 or size < flags_at + 2:
        need(False, "no load configuration that reaches DependentLoadFlags")
    else:
        at = image.offset(rva)
        declared = struct.unpack_from("<I", data, at)[0]
        need(declared == size, f"the load configuration says {declared} bytes, its directory {size}")
        flags = struct.unpack_from("<H", data, at + flags_at)[0]
        need(flags == LOAD_LIBRARY_SEARCH_SYSTEM32, f"DependentLoadFlags is {flags:#x}, not the system folder")
    # The stack protector's and the checked calls' failure routines (libssp, linked statically).
    need(b"*** stack smashing detected ***" in data, "no stack protector (-fstack-protector-strong)")
    need(b"*** buffer overflow detected ***" in data, "no checked calls (_FORTIFY_SOURCE)")
    text = manifest(data)
    need(re.search(r"<longPathAware[^>]*>\s*true\s*</longPathAware>", text), "no longPathAware in the manifest")
    need(re.search(r'name="Morven\.Morven" version="' + re.escape(version) + r'\.0"', text),
         f"the manifest's assembly version is not {version}.0")


def main(version, zip64, zip32, setup):
    problems = []
    for path, wide in ((zip64, True), (zip32, False)):
        data = zipfile.ZipFile(path).read("MORVEN/morven.exe")
        check_program(f"{path}: morven.exe", data, version, wide, problems)
    data = open(setup, "rb").read()
    if not re.search(r"<longPathAware[^>]*>\s*true\s*</longPathAware>", manifest(data)):
        problems.append(f"{setup}: no longPathAware in the manifest")
    for problem in problems:
        print(f"pe_mitigations: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
