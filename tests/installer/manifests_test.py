#!/usr/bin/env python3
"""Checks the package managers' manifests that release.sh wrote against the files beside them:
every file they name is in the release folder under that name, at one download address, with the
SHA-256 they give; the winget set is one package and version, a per-user NSIS installer run
silently with /S; the Scoop manifest's zips hold the program it runs and links, and it keeps
MORVEN.INI. Prints each failure; exits 1 on any.
   manifests_test.py DIST VERSION"""
import hashlib
import json
import os
import sys
import zipfile

import yaml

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
        check(f"the {kind} manifest's version is {version}", manifest["PackageVersion"] == version)
        check(f"the {kind} manifest names the one package",
              manifest["PackageIdentifier"] == manifests["version"]["PackageIdentifier"])
    check("the default locale is Japanese", manifests["version"]["DefaultLocale"] == "ja-JP"
          and manifests["defaultLocale"]["PackageLocale"] == "ja-JP")
    installer = manifests["installer"]
    check("an NSIS installer", installer["InstallerType"] == "nullsoft")
    check("installed for the user", installer["Scope"] == "user")
    check("silent with /S", installer["InstallerSwitches"]["Silent"] == "/S"
          and installer["InstallerSwitches"]["SilentWithProgress"] == "/S")
    check("found installed by its uninstall entry's key", installer["ProductCode"] == "MORVEN")
    check("for both kinds of Windows",
          sorted(i["Architecture"] for i in installer["Installers"]) == ["x64", "x86"])
    base = installer["Installers"][0]["InstallerUrl"].rsplit("/", 1)[0] + "/"
    check(f"the address ends in the version's folder: {base}", base.endswith(f"/{version}/"))
    for entry in installer["Installers"]:
        path = named_file(dist, entry["InstallerUrl"], base)
        if path:
            check(f"{entry['Architecture']}: the installer is MORVEN-{version}-setup.exe",
                  os.path.basename(path) == f"MORVEN-{version}-setup.exe")
            check(f"{entry['Architecture']}: the installer's SHA-256",
                  entry["InstallerSha256"].lower() == sha256(path) == sums.get(os.path.basename(path)))

    with open(os.path.join(dist, "scoop", "morven.json"), encoding="utf-8") as f:
        scoop = json.load(f)
    check(f"Scoop's version is {version}", scoop["version"] == version)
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
