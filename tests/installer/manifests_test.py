#!/usr/bin/env python3
"""Checks the package managers' manifests that release.sh wrote against the files beside them:
every file they name is in the release folder under that name, at one download address, with the
SHA-256 they give; each keeps to its published schema's rules (manifest_schemas.py); the winget set
is one package and version: the NSIS installer for the user (never elevated) and, with /ALLUSERS,
for every user, silent with /S, with the installer's own exit code for a running MORVEN, and each
zip as a portable program; its locale carries the release notes and links them; the Scoop
manifest's zips hold the program it runs and links, it keeps MORVEN.INI, finds a new version and
updates to it, and its bytes are what Scoop's own checks of a bucket want. Prints each failure;
exits 1 on any.
   manifests_test.py DIST VERSION"""
import hashlib
import json
import os
import re
import sys
import zipfile

import yaml

import manifest_schemas

HERE = os.path.dirname(os.path.abspath(__file__))

failures = []


def check(what, condition):
    if not condition:
        failures.append(what)
        print(f"manifests: FAILED: {what}", file=sys.stderr)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def named_file(dist, url, base):
    """The release's file a download address names, or None."""
    check(f"{url} is under the one download address {base}", url.startswith(base))
    name = url.rsplit("/", 1)[-1]
    path = os.path.join(dist, name)
    check(f"{url} names {name}, which the release holds", os.path.isfile(path))
    return path if os.path.isfile(path) else None


def main():
    dist, version = sys.argv[1], sys.argv[2]
    sums = {}
    with open(os.path.join(dist, "SHA256SUMS")) as f:
        for line in f:
            digest, name = line.split()
            sums[name] = digest

    winget = os.path.join(dist, "winget")
    files = sorted(os.listdir(winget))
    check(f"the winget set is three files ({files})", len(files) == 3)
    manifests = {}
    for name in files:
        with open(os.path.join(winget, name), encoding="utf-8") as f:
            manifest = yaml.safe_load(f)
        manifests[manifest["ManifestType"]] = manifest
        check(f"{name} is named for its package", name.startswith(manifest["PackageIdentifier"] + "."))
    check("the set is a version, an installer and a default locale",
          sorted(manifests) == ["defaultLocale", "installer", "version"])
    for kind, manifest in manifests.items():
        for trouble in manifest_schemas.problems(kind, manifest):
            check(f"the {kind} manifest keeps to winget's schema: it {trouble}", False)
    for kind, manifest in manifests.items():
        check(f"the {kind} manifest's version is {version}", manifest["PackageVersion"] == version)
        check(f"the {kind} manifest names the one package",
              manifest["PackageIdentifier"] == manifests["version"]["PackageIdentifier"])
    check("the default locale is Japanese", manifests["version"]["DefaultLocale"] == "ja-JP"
          and manifests["defaultLocale"]["PackageLocale"] == "ja-JP")
    installer = manifests["installer"]
    check("for Windows 10, version 1607, and later", installer.get("MinimumOSVersion") == "10.0.14393.0")
    script = open(os.path.join(HERE, "..", "..", "scripts", "installer.nsi"), encoding="utf-8").read()
    running = int(re.search(r"!define EXIT_MORVEN_RUNNING (\d+)", script).group(1))
    entries = installer["Installers"]
    nsis = [i for i in entries if i.get("InstallerType") == "nullsoft"]
    portable = [i for i in entries if i.get("InstallerType") == "zip"]
    check("an NSIS installer for the user and for every user, and a zip, for each kind of Windows",
          sorted((i["Architecture"], i.get("Scope", "-")) for i in nsis) ==
          [("x64", "machine"), ("x64", "user"), ("x86", "machine"), ("x86", "user")]
          and sorted(i["Architecture"] for i in portable) == ["x64", "x86"] and len(entries) == 6)
    for entry in nsis:
        what = f"{entry['Architecture']} {entry['Scope']}"
        switches = entry.get("InstallerSwitches", {})
        check(f"{what}: silent with /S", switches.get("Silent") == "/S" and switches.get("SilentWithProgress") == "/S")
        check(f"{what}: interactive, silent and silent with progress",
              entry.get("InstallModes") == ["interactive", "silent", "silentWithProgress"])
        check(f"{what}: the folder given with /D=", switches.get("InstallLocation") == "/D=<INSTALLPATH>")
        check(f"{what}: /ALLUSERS for every user alone", switches.get("Custom") == ("/ALLUSERS" if entry["Scope"] == "machine" else None))
        check(f"{what}: elevated for every user, never for the user",
              entry.get("ElevationRequirement") == {"machine": "elevationRequired", "user": "elevationProhibited"}[entry["Scope"]])
        check(f"{what}: exit code {running} is MORVEN running",
              entry.get("ExpectedReturnCodes") == [{"InstallerReturnCode": running, "ReturnResponse": "packageInUse"}])
        check(f"{what}: found installed by its uninstall entry's key", entry.get("ProductCode") == "MORVEN")
    base = entries[0]["InstallerUrl"].rsplit("/", 1)[0] + "/"
    check(f"the address ends in the version's folder: {base}", base.endswith(f"/{version}/"))
    for entry in entries:
        path = named_file(dist, entry["InstallerUrl"], base)
        if not path:
            continue
        name = os.path.basename(path)
        arch = {"x64": "win64", "x86": "win32"}[entry["Architecture"]]
        expected = f"MORVEN-{version}-setup.exe" if entry in nsis else f"MORVEN-{version}-{arch}.zip"
        check(f"{entry['Architecture']} {entry['InstallerType']}: the file is {expected}", name == expected)
        check(f"{name}: its SHA-256", entry["InstallerSha256"].lower() == sha256(path) == sums.get(name))
        if entry in portable:
            nested = entry.get("NestedInstallerFiles", [{}])[0].get("RelativeFilePath", "")
            check(f"{name}: the portable program is in the zip ({nested})",
                  entry.get("NestedInstallerType") == "portable" and nested.replace("\\", "/") in zipfile.ZipFile(path).namelist())
    locale = manifests["defaultLocale"]
    for field in ("Author", "Description", "Tags", "ReleaseNotes", "License", "Copyright"):
        check(f"the locale says {field}", bool(locale.get(field)))
    notes_url = locale.get("ReleaseNotesUrl", "")
    notes = named_file(dist, notes_url, base)
    if notes:
        text = open(notes, encoding="utf-8-sig").read()
        check("the release notes online are this version's", f"MORVEN  Version {version}" in text)
        check("the locale's release notes are the notes' own lines",
              all(line.strip() in text for line in locale.get("ReleaseNotes", "").splitlines()))

    with open(os.path.join(dist, "scoop", "morven.json"), encoding="utf-8") as f:
        scoop = json.load(f)
    for trouble in manifest_schemas.problems("scoop", scoop):
        check(f"the Scoop manifest keeps to Scoop's schema: it {trouble}", False)
    raw = open(os.path.join(dist, "scoop", "morven.json"), "rb").read()
    check("Scoop: no byte-order mark", not raw.startswith(b"\xef\xbb\xbf"))
    check("Scoop: ends with a line end", raw.endswith(b"\n"))
    check("Scoop: every line ends in CR LF", re.search(rb"(?<!\r)\n|\r(?!\n)", raw) is None)
    lines = raw.decode("utf-8").split("\r\n")
    check("Scoop: no line ends in blanks", not any(re.search(r"\s$", line) for line in lines))
    check("Scoop: indented by blanks", not any(re.match(r" *\t", line) for line in lines))
    check(f"Scoop's version is {version}", scoop["version"] == version)
    # What checkver and autoupdate make of this version: its setup's name found, its zips named.
    checkver = scoop.get("checkver", {})
    found = re.search(checkver.get("regex", "^$"), f'<a href="{version}/MORVEN-{version}-setup.exe">')
    check("Scoop's checkver finds the version in the installer's name", bool(found) and found.group(1) == version)
    for bits in ("64bit", "32bit"):
        update = scoop.get("autoupdate", {}).get("architecture", {}).get(bits, {})
        check(f"{bits}: autoupdate names this version's zip",
              update.get("url", "").replace("$version", version) == scoop["architecture"][bits]["url"])
        hashes = update.get("hash", {})
        sums_url = hashes.get("url", "").replace("$baseurl", scoop["architecture"][bits]["url"].rsplit("/", 1)[0])
        check(f"{bits}: autoupdate reads the hash from SHA256SUMS", sums_url == base + "SHA256SUMS")
        name = scoop["architecture"][bits]["url"].rsplit("/", 1)[1]
        pattern = hashes.get("regex", "").replace("$sha256", "([a-fA-F0-9]{64})").replace("$basename", re.escape(name))
        line = open(os.path.join(dist, "SHA256SUMS")).read()
        got = re.search(pattern, line)
        check(f"{bits}: autoupdate's pattern finds the zip's hash", bool(got) and got.group(1) == sums.get(name))
    check("Scoop keeps MORVEN.INI", scoop["persist"] in ("MORVEN.INI", ["MORVEN.INI"]))
    check("both zips", sorted(scoop["architecture"]) == ["32bit", "64bit"])
    for bits, arch in (("64bit", "win64"), ("32bit", "win32")):
        entry = scoop["architecture"][bits]
        path = named_file(dist, entry["url"], base)
        if not path:
            continue
        check(f"{bits}: the zip is MORVEN-{version}-{arch}.zip", os.path.basename(path) == f"MORVEN-{version}-{arch}.zip")
        check(f"{bits}: the zip's SHA-256", entry["hash"].lower() == sha256(path) == sums.get(os.path.basename(path)))
        names = zipfile.ZipFile(path).namelist()
        folder = scoop["extract_dir"] + "/"
        check(f"{bits}: the zip holds {folder}{scoop['bin']}", folder + scoop["bin"] in names)
        for target, _ in scoop["shortcuts"]:
            check(f"{bits}: the zip holds the shortcut's {folder}{target}", folder + target in names)
        check(f"{bits}: the zip holds no {scoop['persist']} to persist over the user's", folder + "MORVEN.INI" not in names)

    if failures:
        sys.exit(1)
    print("manifests: all passed")


if __name__ == "__main__":
    main()
