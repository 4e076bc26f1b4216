#!/usr/bin/env python3
"""Writes a zip whose bytes depend on the files' contents alone: the entries in the order given,
each with the time of SOURCE_DATE_EPOCH and the attributes of a plain Windows file.
   release-zip.py ZIP FOLDER ENTRY...   (each ENTRY a path relative to FOLDER, with slashes)"""
import os
import sys
import time
import zipfile

FILE_ATTRIBUTE_ARCHIVE = 0x20


def main():
    target, folder, entries = sys.argv[1], sys.argv[2], sys.argv[3:]
    stamp = time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]))[:6]
    # DOS times start in 1980.
    stamp = max(stamp, (1980, 1, 1, 0, 0, 0))
    with zipfile.ZipFile(target, "w") as archive:
        folders = []
        for entry in entries:
            parent = entry.rpartition("/")[0]
            if parent and parent not in folders:
                folders.append(parent)
                archive.writestr(entry_info(parent + "/", stamp, 0x10), b"")
            with open(os.path.join(folder, entry), "rb") as f:
                data = f.read()
            archive.writestr(entry_info(entry, stamp, FILE_ATTRIBUTE_ARCHIVE), data,
                             compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)


def entry_info(name, stamp, attributes):
    info = zipfile.ZipInfo(name, date_time=stamp)
    info.create_system = 0  # MS-DOS: the external attributes are Windows file attributes
    info.external_attr = attributes
    return info


if __name__ == "__main__":
    main()
