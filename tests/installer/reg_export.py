#!/usr/bin/env python3
"""Prints the string values of a registry file that regedit /E wrote (UTF-16 with its mark), one
a line: the key, a tab, the value's name ("@" for the default value), a tab, the text.
   reg_export.py FILE.reg"""
import re
import sys


def main():
    text = open(sys.argv[1], "rb").read().decode("utf-16")
    prefix = sys.argv[2] if len(sys.argv) > 2 else ""
    key = ""
    for line in text.splitlines():
        if line.startswith("[") and line.endswith("]"):
            key = line[1:-1]
            if prefix and key.lower().startswith(prefix.lower()):
                key = key[len(prefix):]
            continue
        match = re.fullmatch(r'(@|"((?:[^"\\]|\\.)*)")="((?:[^"\\]|\\.)*)"', line)
        if match:
            name = "@" if match.group(1) == "@" else re.sub(r"\\(.)", r"\1", match.group(2))
            value = re.sub(r"\\(.)", r"\1", match.group(3))
            print(f"{key}\t{name}\t{value}")


if __name__ == "__main__":
    main()
