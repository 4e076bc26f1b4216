#!/usr/bin/env python3
"""Writes the package managers' manifests of a release into its dist/ folder, from the files there:
a winget manifest set (version, installer and the Japanese default locale) in dist/winget/ and a
Scoop manifest, dist/scoop/morven.json. Each names its download by the address given and the
file's name, and carries the file's SHA-256.
   release-manifests.py DIST VERSION DOWNLOAD_BASE RELEASE_DATE   (RELEASE_DATE as YYYY-MM-DD)"""
import hashlib
import json
import os
import sys

PACKAGE = "MORVEN.MORVEN"
MANIFEST_VERSION = "1.6.0"
HOMEPAGE = "https://morven.example/"
PUBLISHER = "MORVEN"
LICENSE = "Proprietary"
COPYRIGHT = "Copyright (C) 2002 The MORVEN Project"
DESCRIPTION_JA = "六角大王の DXF ファイルを 3D Studio MAX で読めるようにするツール"
# The key of the installer's uninstall entry, by which winget knows the program installed.
PRODUCT_CODE = "MORVEN"


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest().upper()


def yaml_text(value):
    # Quoted always: a version such as 2.10 must not read as a number.
    return json.dumps(value, ensure_ascii=False)


def write(path, lines):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    dist, version, base, date = sys.argv[1:5]
    url = lambda name: f"{base.rstrip('/')}/{version}/{name}"
    setup = f"MORVEN-{version}-setup.exe"
    setup_hash = sha256(os.path.join(dist, setup))
    schema = lambda kind: f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{kind}.{MANIFEST_VERSION}.schema.json"
    head = [f"PackageIdentifier: {PACKAGE}", f"PackageVersion: {yaml_text(version)}"]
    tail = lambda kind: [f"ManifestType: {kind}", f"ManifestVersion: {MANIFEST_VERSION}"]

    winget = os.path.join(dist, "winget")
    write(os.path.join(winget, f"{PACKAGE}.yaml"),
          [schema("version")] + head + ["DefaultLocale: ja-JP"] + tail("version"))
    # One installer carries both programs and installs the one that fits Windows.
    installers = []
    for architecture in ("x64", "x86"):
        installers += [f"- Architecture: {architecture}",
                       f"  InstallerUrl: {yaml_text(url(setup))}",
                       f"  InstallerSha256: {setup_hash}"]
    write(os.path.join(winget, f"{PACKAGE}.installer.yaml"),
          [schema("installer")] + head +
          ["InstallerType: nullsoft",
           "Scope: user",
           "InstallModes:", "- interactive", "- silent",
           "InstallerSwitches:", "  Silent: /S", "  SilentWithProgress: /S",
           "UpgradeBehavior: install",
           f"ProductCode: {PRODUCT_CODE}",
           f"ReleaseDate: {date}",
           "FileExtensions:", "- dxf",
           "Installers:"] + installers + tail("installer"))
    write(os.path.join(winget, f"{PACKAGE}.locale.ja-JP.yaml"),
          [schema("defaultLocale")] + head +
          ["PackageLocale: ja-JP",
           f"Publisher: {PUBLISHER}",
           f"PackageName: MORVEN",
           f"PackageUrl: {HOMEPAGE}",
           f"License: {LICENSE}",
           f"Copyright: {yaml_text(COPYRIGHT)}",
           f"ShortDescription: {yaml_text(DESCRIPTION_JA)}",
           "Moniker: morven",
           "Tags:", "- dxf"] + tail("defaultLocale"))

    # Scoop keeps MORVEN.INI in its persist folder across updates. It needs the file there before
    # the first start (else it makes a folder of that name): an empty one, which MORVEN reads as
    # a first run. MORVEN replaces the file by a rename, which ends Scoop's link to it: the
    # settings are copied back to the persist folder before an update or uninstall.
    scoop = {
        "version": version,
        "description": DESCRIPTION_JA,
        "homepage": HOMEPAGE,
        "license": LICENSE,
        "architecture": {
            bits: {"url": url(name), "hash": sha256(os.path.join(dist, name)).lower()}
            for bits, name in (("64bit", f"MORVEN-{version}-win64.zip"), ("32bit", f"MORVEN-{version}-win32.zip"))
        },
        "extract_dir": "MORVEN",
        "pre_install": "if (!(Test-Path \"$persist_dir\\MORVEN.INI\")) { New-Item \"$dir\\MORVEN.INI\" -ItemType File | Out-Null }",
        "pre_uninstall": [
            "$kept = \"$persist_dir\\MORVEN.INI\"; $used = \"$dir\\MORVEN.INI\"",
            "if ((Test-Path $used) -and (Test-Path $kept) -and ((Get-FileHash $used).Hash -ne (Get-FileHash $kept).Hash)) { Copy-Item $used $kept -Force }",
        ],
        "bin": "morven.exe",
        "shortcuts": [["morven.exe", "MORVEN"]],
        "persist": "MORVEN.INI",
    }
    os.makedirs(os.path.join(dist, "scoop"), exist_ok=True)
    with open(os.path.join(dist, "scoop", "morven.json"), "w", encoding="utf-8", newline="\n") as f:
        json.dump(scoop, f, ensure_ascii=False, indent=4)
        f.write("\n")


if __name__ == "__main__":
    main()
