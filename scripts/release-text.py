#!/usr/bin/env python3
"""Writes a text of the release (the manual, the release notes) with each @NAME@ replaced by the
value of NAME in app/release-info.ini, in the source's code page 932; fails on a name the file
does not define, so that no placeholder reaches a user.
   release-text.py SOURCE TARGET
   release-text.py --get NAME        (prints one value, for the shell)"""
import os
import re
import sys

INFO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "release-info.ini")
PLACEHOLDER = re.compile(r"@([A-Z_]+)@")


def release_info():
    values = {}
    with open(INFO, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith(";"):
                name, _, value = line.partition("=")
                values[name.strip()] = value.strip()
    return values


def main():
    values = release_info()
    if sys.argv[1] == "--get":
        print(values[sys.argv[2]])
        return
    source, target = sys.argv[1:3]
    text = open(source, "rb").read().decode("cp932")
    unknown = sorted(set(PLACEHOLDER.findall(text)) - set(values))
    if unknown:
        sys.exit(f"release-text.py: {source}: no value for {', '.join(unknown)} in app/release-info.ini")
    text = PLACEHOLDER.sub(lambda m: values[m.group(1)], text)
    with open(target, "wb") as f:
        f.write(text.encode("cp932"))


if __name__ == "__main__":
    main()
