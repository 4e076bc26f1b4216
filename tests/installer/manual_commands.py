#!/usr/bin/env python3
"""Prints, tab-separated, the arguments of each command line of the manual that begins with WORDS
(one command a line), split as a Windows program splits its command line (CommandLineToArgvW's
rules), with every OLD in it replaced by NEW first.
   manual_commands.py MORVEN.TXT "WORDS" OLD NEW"""
import sys


def split(line):
    args, current, quoted, pending, at = [], "", False, False, 0
    while at < len(line):
        c = line[at]
        if c == "\\":
            run = len(line[at:]) - len(line[at:].lstrip("\\"))
            # Backslashes before a quote are halved, and an odd one makes the quote a character.
            if at + run < len(line) and line[at + run] == '"':
                current += "\\" * (run // 2) + ('"' if run % 2 else "")
                at += run + (run % 2)
            else:
                current += "\\" * run
                at += run
            pending = True
            continue
        if c == '"':
            quoted = not quoted
            pending = True
        elif c in " \t" and not quoted:
            if pending:
                args.append(current)
            current, pending = "", False
        else:
            current += c
            pending = True
        at += 1
    if pending:
        args.append(current)
    return args


def main():
    manual, words, old, new = sys.argv[1:5]
    text = open(manual, "rb").read().decode("cp932")
    for line in text.splitlines():
        line = line.strip()
        if line.startswith(words):
            print("\t".join(split(line.replace(old, new))))


if __name__ == "__main__":
    main()
