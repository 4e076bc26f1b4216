#!/usr/bin/env python3
"""Points a linked program's load configuration directory at its section .lcfg.

GNU ld 2.40 (Debian 12's mingw-w64) fills that directory for no symbol, so app/load_config.cpp
puts the structure into a section of its own, which survives stripping; its first four bytes
are its size. The header's checksum is made again. Usage: set-load-config.py program.exe
"""
import struct
import sys


def checksum(data):
    """The header's checksum of data, whose checksum field is zero."""
    total = 0
    for (word,) in struct.iter_unpack("<H", data + b"\0" * (len(data) % 2)):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return ((total + (total >> 16)) & 0xFFFF) + len(data)


def main(path):
    data = bytearray(open(path, "rb").read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    table = optional + optional_size
    for i in range(sections):
        entry = table + 40 * i
        name = data[entry:entry + 8].rstrip(b"\0")
        if name != b".lcfg":
            continue
        rva = struct.unpack_from("<I", data, entry + 12)[0]
        raw = struct.unpack_from("<I", data, entry + 20)[0]
        size = struct.unpack_from("<I", data, raw)[0]
        struct.pack_into("<II", data, directories + 8 * 10, rva, size)
        struct.pack_into("<I", data, optional + 64, 0)
        struct.pack_into("<I", data, optional + 64, checksum(bytes(data)))
        open(path, "wb").write(data)
        return 0
    print(f"{path}: no section .lcfg", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
