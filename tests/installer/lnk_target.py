#!/usr/bin/env python3
"""Prints the target of a Windows shortcut (.lnk), the path the shell starts: the local base path
and common suffix of its LinkInfo, followed by a tab and its arguments, and a tab and the folder
it starts in (each empty when none).
   lnk_target.py FILE.lnk"""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON, IS_UNICODE = 0x10, 0x20, 0x40, 0x80


def text_at(data, at, wide):
    if wide:
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[at:end].decode("utf-16-le")
    return data[at:data.index(b"\0", at)].decode("mbcs" if sys.platform == "win32" else "latin-1")


def main():
    data = open(sys.argv[1], "rb").read()
    if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        sys.exit(f"{sys.argv[1]}: not a shell link")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = ""
    if flags & HAS_LINK_INFO:
        size, header, _, _, base, _, suffix = struct.unpack_from("<7I", data, at)
        if header >= 0x24:
            base_w, suffix_w = struct.unpack_from("<2I", data, at + 0x1C)
            target = text_at(data, at + base_w, True) + text_at(data, at + suffix_w, True)
        else:
            target = text_at(data, at + base, False) + text_at(data, at + suffix, False)
        at += size
    strings = {}
    for flag in (HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON):
        if flags & flag:
            count = struct.unpack_from("<H", data, at)[0]
            width = 2 if flags & IS_UNICODE else 1
            raw = data[at + 2:at + 2 + count * width]
            strings[flag] = raw.decode("utf-16-le" if width == 2 else "latin-1").rstrip("\0")
            at += 2 + count * width
    print(f"{target}\t{strings.get(HAS_ARGUMENTS, '')}\t{strings.get(HAS_WORKING_DIR, '')}")


if __name__ == "__main__":
    main()
