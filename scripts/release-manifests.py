#!/usr/bin/env python3
"""Writes the package managers' manifests of a release into its dist/ folder, from the files there:
a winget manifest set (version, installer and the Japanese default locale) in dist/winget/ and a
Scoop manifest, dist/scoop/morven.json. Each names its download by the address given and the
file's name, and carries the file's SHA-256; winget's locale carries this version's part of the
release notes and links the notes beside the downloads. The copyright and the licence come from
app/release-info.ini.
   release-manifests.py DIST VERSION DOWNLOAD_BASE RELEASE_DATE   (RELEASE_DATE as YYYY-MM-DD)"""
import hashlib
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
release_text = __import__("release-text")

PACKAGE = "MORVEN.MORVEN"
MANIFEST_VERSION = "1.6.0"
HOMEPAGE = "https://morven.example/"
PUBLISHER = "MORVEN"
INFO = release_text.release_info()
DESCRIPTION_JA = "六角大王の DXF ファイルを 3D Studio MAX で読めるようにするツール"
LONG_DESCRIPTION_JA = (
    "六角大王で作成した DXF ファイルの先頭にあるコメントの行 (3D Studio MAX が読み込めない行) を"
    "取り除いたコピーを作ります。ほかの内容はそのまま残ります。インストーラーは、既定ではいまのユーザー"
    "のために管理者の権限なしでインストールします (/S で何も聞かずに、/D=<フォルダ> でそのフォルダに)。"
    "/ALLUSERS で、管理者はすべてのユーザーのためにインストールできます。/NOVERB、/NOSENDTO、"
    "/NODESKTOP で、右クリックメニュー、[送る] メニュー、デスクトップのショートカットを入れません。")
# The key of the installer's uninstall entry, by which winget knows the program installed.
PRODUCT_CODE = "MORVEN"
# Windows 10, version 1607.
MINIMUM_OS = "10.0.14393.0"
# The installer's exit code when MORVEN ran and nothing was changed (scripts/installer.nsi).
EXIT_MORVEN_RUNNING = 3


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest().upper()


def yaml_text(value):
    # Quoted always: a version such as 2.10 must not read as a number.
    return json.dumps(value, ensure_ascii=False)


def write(path, lines, newline="\n"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline=newline) as f:
        f.write("\n".join(lines) + "\n")


def main():
    dist, version, base, date = sys.argv[1:5]
    folder = f"{base.rstrip('/')}/{version}"
    url = lambda name: f"{folder}/{name}"
    setup = f"MORVEN-{version}-setup.exe"
    setup_hash = sha256(os.path.join(dist, setup))
    zips = {"x64": f"MORVEN-{version}-win64.zip", "x86": f"MORVEN-{version}-win32.zip"}
    notes_name = f"MORVEN-{version}-RELNOTES.txt"
    schema = lambda kind: f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{kind}.{MANIFEST_VERSION}.schema.json"
    head = [f"PackageIdentifier: {PACKAGE}", f"PackageVersion: {yaml_text(version)}"]
    tail = lambda kind: [f"ManifestType: {kind}", f"ManifestVersion: {MANIFEST_VERSION}"]

    winget = os.path.join(dist, "winget")
    write(os.path.join(winget, f"{PACKAGE}.yaml"),
          [schema("version")] + head + ["DefaultLocale: ja-JP"] + tail("version"))
    # One installer carries both programs and installs the one that fits Windows: for this user
    # (not elevated, or it would install into the administrator's profile) or, with /ALLUSERS, for
    # every user. Beside it each zip, as a portable program.
    switches = lambda *custom: ["  InstallerSwitches:", "    Silent: /S", "    SilentWithProgress: /S",
                                "    InstallLocation: /D=<INSTALLPATH>"] + [f"    Custom: {c}" for c in custom]
    nsis = lambda: ["  InstallerType: nullsoft",
                    "  InstallModes:", "  - interactive", "  - silent", "  - silentWithProgress",
                    "  UpgradeBehavior: install",
                    f"  ProductCode: {PRODUCT_CODE}",
                    "  ExpectedReturnCodes:", f"  - InstallerReturnCode: {EXIT_MORVEN_RUNNING}",
                    "    ReturnResponse: packageInUse",
                    "  FileExtensions:", "  - dxf"]
    installers = []
    for architecture in ("x64", "x86"):
        for scope, elevation, custom in (("user", "elevationProhibited", ()), ("machine", "elevationRequired", ("/ALLUSERS",))):
            installers += [f"- Architecture: {architecture}"] + nsis() + [
                f"  Scope: {scope}", f"  ElevationRequirement: {elevation}"] + switches(*custom) + [
                f"  InstallerUrl: {yaml_text(url(setup))}", f"  InstallerSha256: {setup_hash}"]
        installers += [f"- Architecture: {architecture}",
                       "  InstallerType: zip",
                       "  NestedInstallerType: portable",
                       "  NestedInstallerFiles:", "  - RelativeFilePath: MORVEN\\morven.exe",
                       "    PortableCommandAlias: morven",
                       f"  InstallerUrl: {yaml_text(url(zips[architecture]))}",
                       f"  InstallerSha256: {sha256(os.path.join(dist, zips[architecture]))}"]
    write(os.path.join(winget, f"{PACKAGE}.installer.yaml"),
          [schema("installer")] + head +
          [f"MinimumOSVersion: {MINIMUM_OS}",
           f"ReleaseDate: {date}",
           "Installers:"] + installers + tail("installer"))

    with open(os.path.join(dist, notes_name), encoding="utf-8-sig") as f:
        notes = f.read()
    # The release notes' section of this version, without its heading.
    whats_new = notes.split(f"■ Version {version} の新しい点", 1)[1].split("\n■ ", 1)[0].strip("\n")
    block = lambda text: ["  " + line if line else "" for line in text.split("\n")]
    write(os.path.join(winget, f"{PACKAGE}.locale.ja-JP.yaml"),
          [schema("defaultLocale")] + head +
          ["PackageLocale: ja-JP",
           f"Publisher: {PUBLISHER}",
           f"Author: {yaml_text(INFO['AUTHOR'])}",
           f"PackageName: MORVEN",
           f"PackageUrl: {HOMEPAGE}",
           f"License: {INFO['LICENSE']}",
           f"Copyright: {yaml_text(INFO['COPYRIGHT'])}",
           f"ShortDescription: {yaml_text(DESCRIPTION_JA)}",
           f"Description: {yaml_text(LONG_DESCRIPTION_JA)}",
           "Moniker: morven",
           "Tags:", "- dxf", "- 3ds-max", "- rokkaku-daioh", "- converter",
           "ReleaseNotes: |-"] + block(whats_new) +
          [f"ReleaseNotesUrl: {yaml_text(url(notes_name))}"] + tail("defaultLocale"))

    # Scoop keeps MORVEN.INI in its persist folder across updates. It needs the file there before
    # the first start (else it makes a folder of that name): an empty one, which MORVEN reads as
    # a first run. MORVEN replaces the file by a rename, which ends Scoop's link to it: the
    # settings are copied back to the persist folder before an update or uninstall. checkver reads
    # the version from the download page's newest installer; autoupdate takes each zip's SHA-256
    # from that version's SHA256SUMS.
    bits = {"64bit": "win64", "32bit": "win32"}
    scoop = {
        "version": version,
        "description": DESCRIPTION_JA,
        "homepage": HOMEPAGE,
        "license": INFO["LICENSE"],
        "architecture": {
            key: {"url": url(f"MORVEN-{version}-{arch}.zip"),
                  "hash": sha256(os.path.join(dist, f"MORVEN-{version}-{arch}.zip")).lower()}
            for key, arch in bits.items()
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
        "checkver": {"url": base.rstrip("/") + "/", "regex": "MORVEN-([\\d.]+)-setup\\.exe"},
        "autoupdate": {
            "architecture": {
                key: {"url": f"{base.rstrip('/')}/$version/MORVEN-$version-{arch}.zip",
                      "hash": {"url": "$baseurl/SHA256SUMS", "regex": "$sha256\\s+$basename"}}
                for key, arch in bits.items()
            }
        },
    }
    # Scoop's own checks of a bucket want CR LF, four blanks of indent, no BOM, a last line end.
    os.makedirs(os.path.join(dist, "scoop"), exist_ok=True)
    with open(os.path.join(dist, "scoop", "morven.json"), "w", encoding="utf-8", newline="\r\n") as f:
        json.dump(scoop, f, ensure_ascii=False, indent=4)
        f.write("\n")


if __name__ == "__main__":
    main()
