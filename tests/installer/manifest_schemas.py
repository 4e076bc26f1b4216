"""The rules of the published manifest schemas that the release's manifests touch, written out from
winget's 1.6.0 schemas (manifest.version, .installer and .defaultLocale, microsoft/winget-cli
schemas/JSON/manifests/v1.6.0) and Scoop's schema.json (ScoopInstaller/Scoop): the fields each
may hold, the required ones, their enumerations, patterns and lengths. Not the schemas themselves
(no network here, nor a copy of them): a field that these rules do not know is a failure, so a
new field is looked up in the schema before it is written. problems(kind, manifest) lists what
breaks them."""
import datetime
import re

URL = r"^([Hh][Tt][Tt][Pp][Ss]?)://.+$"
VERSION_PART = r"(0|[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])"
SHA256 = r"^[A-Fa-f0-9]{64}$"
IDENTIFIER = r'^[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}(\.[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}){1,7}$'
PACKAGE_VERSION = r'^[^\\/:\*\?"<>\|\x01-\x1f]+$'
LOCALE = r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$"


def text(minimum=1, maximum=None, pattern=None):
    def check(value):
        if not isinstance(value, str):
            return "is not a string"
        if len(value) < minimum or (maximum and len(value) > maximum):
            return f"has {len(value)} characters, not {minimum} to {maximum}"
        if pattern and not re.search(pattern, value):
            return f"does not match {pattern}"
    return check


def one_of(*values):
    return lambda value: None if value in values else f"is none of {values}"


def array(item, max_items, unique=True):
    def check(value):
        if not isinstance(value, list):
            return "is not a list"
        if len(value) > max_items or (unique and len(set(map(repr, value))) != len(value)):
            return f"has more than {max_items} items or repeats one"
        for element in value:
            trouble = item(element)
            if trouble:
                return f"item {element!r} {trouble}"
    return check


def record(fields, required=()):
    def check(value):
        if not isinstance(value, dict):
            return "is not a mapping"
        for name in required:
            if name not in value:
                return f"lacks {name}"
        for name, element in value.items():
            if name not in fields:
                return f"holds {name}, which the schema does not know"
            trouble = fields[name](element)
            if trouble:
                return f"{name} {trouble}"
    return check


def date(value):
    try:
        datetime.date.fromisoformat(str(value))
    except ValueError:
        return "is not a date"


def return_code(value):
    if not isinstance(value, int) or value == 0 or not -2147483648 <= value <= 4294967295:
        return "is not a non-zero exit code"


HEAD = {"PackageIdentifier": text(1, 128, IDENTIFIER), "PackageVersion": text(1, 128, PACKAGE_VERSION),
        "ManifestVersion": text(pattern=rf"^{VERSION_PART}(\.{VERSION_PART}){{2}}$")}
SWITCH = text(1, 512)
INSTALLER_FIELDS = {
    "InstallerLocale": text(0, 20, LOCALE),
    "MinimumOSVersion": text(pattern=rf"^{VERSION_PART}(\.{VERSION_PART}){{0,3}}$"),
    "Architecture": one_of("x86", "x64", "arm", "arm64", "neutral"),
    "InstallerType": one_of("msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix", "burn", "pwa", "portable"),
    "NestedInstallerType": one_of("msix", "msi", "appx", "exe", "inno", "nullsoft", "wix", "burn", "portable"),
    "NestedInstallerFiles": array(record({"RelativeFilePath": text(1, 512), "PortableCommandAlias": text(1, 40)},
                                         ["RelativeFilePath"]), 1024, unique=False),
    "Scope": one_of("user", "machine"),
    "InstallerUrl": text(1, 2048, URL),
    "InstallerSha256": text(pattern=SHA256),
    "InstallModes": array(one_of("interactive", "silent", "silentWithProgress"), 3),
    "InstallerSwitches": record({"Silent": SWITCH, "SilentWithProgress": SWITCH, "Interactive": SWITCH,
                                 "InstallLocation": SWITCH, "Log": SWITCH, "Upgrade": SWITCH,
                                 "Custom": text(1, 2048)}),
    "InstallerSuccessCodes": array(return_code, 16),
    "ExpectedReturnCodes": array(record({
        "InstallerReturnCode": return_code,
        "ReturnResponse": one_of("packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse",
                                 "missingDependency", "diskFull", "insufficientMemory", "invalidParameter",
                                 "noNetwork", "contactSupport", "rebootRequiredToFinish", "rebootRequiredForInstall",
                                 "rebootInitiated", "cancelledByUser", "alreadyInstalled", "downgrade",
                                 "blockedByPolicy", "systemNotSupported", "custom"),
        "ReturnResponseUrl": text(1, 2048, URL)}), 128, unique=False),
    "UpgradeBehavior": one_of("install", "uninstallPrevious", "deny"),
    "Commands": array(text(1, 40), 16),
    "FileExtensions": array(text(1, 64, PACKAGE_VERSION), 512),
    "ProductCode": text(1, 255),
    "ReleaseDate": date,
    "ElevationRequirement": one_of("elevationRequired", "elevationProhibited", "elevatesSelf"),
}
WINGET = {
    "version": record(dict(HEAD, DefaultLocale=text(1, 20, LOCALE), ManifestType=one_of("version")),
                      ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"]),
    "installer": record(dict(HEAD, **INSTALLER_FIELDS, ManifestType=one_of("installer"),
                             Installers=lambda v: array(record(INSTALLER_FIELDS, ["Architecture", "InstallerUrl", "InstallerSha256"]),
                                                        1024, unique=False)(v) or (None if v else "is empty")),
                        ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"]),
    "defaultLocale": record(dict(
        HEAD, PackageLocale=text(1, 20, LOCALE), Publisher=text(2, 256), PublisherUrl=text(1, 2048, URL),
        Author=text(2, 256), PackageName=text(2, 256), PackageUrl=text(1, 2048, URL), License=text(3, 512),
        LicenseUrl=text(1, 2048, URL), Copyright=text(3, 512), ShortDescription=text(3, 256),
        Description=text(3, 10000), Moniker=text(1, 40), Tags=array(text(1, 40), 16), ReleaseNotes=text(1, 10000),
        ReleaseNotesUrl=text(1, 2048, URL), ManifestType=one_of("defaultLocale")),
        ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName", "License",
         "ShortDescription", "ManifestType", "ManifestVersion"]),
}

STRINGS = lambda v: None if isinstance(v, str) or (isinstance(v, list) and v and all(isinstance(e, str) for e in v)) \
    else "is not a string or a list of them"
NESTED = lambda v: None if isinstance(v, str) or (isinstance(v, list) and v and all(STRINGS(e) is None for e in v)) \
    else "is not a string or a list of them or of lists"
URI = text(1, pattern=r"^[A-Za-z][A-Za-z0-9+.-]*:[^\s]+$")
HASH = text(pattern=r"^([a-fA-F0-9]{64}|(sha1|sha256|sha512|md5):([a-fA-F0-9]{32}|[a-fA-F0-9]{40}|[a-fA-F0-9]{64}|[a-fA-F0-9]{128}))$")
HASH_EXTRACTION = record({"find": text(), "regex": text(), "jp": text(pattern=r"^\$[.[].*$"),
                          "jsonpath": text(pattern=r"^\$[.[].*$"), "xpath": text(),
                          "mode": one_of("download", "extract", "json", "xpath", "rdf", "metalink", "fosshub", "sourceforge"),
                          "url": text()})
CHECKVER = lambda v: None if isinstance(v, str) else record(
    {"github": URI, "re": text(), "regex": text(), "url": URI, "jp": text(), "jsonpath": text(), "xpath": text(),
     "reverse": lambda b: None if isinstance(b, bool) else "is not true or false", "replace": text(),
     "useragent": text()})(v)
SHORTCUTS = lambda v: None if isinstance(v, list) and v and all(
    isinstance(s, list) and 2 <= len(s) <= 4 and all(isinstance(e, str) for e in s) for s in v) else "is not a list of shortcuts"
NO_VARIABLE_URI = lambda v: URI(v) or ("holds a $" if "$" in v else None)
ARCHITECTURE = record({"bin": NESTED, "checkver": CHECKVER, "extract_dir": STRINGS, "hash": HASH,
                       "post_install": STRINGS, "pre_install": STRINGS, "shortcuts": SHORTCUTS, "url": NO_VARIABLE_URI})
AUTOUPDATE_ARCHITECTURE = record({"extract_dir": text(), "url": URI, "hash": HASH_EXTRACTION})
SCOOP = record({
    "##": STRINGS, "architecture": record({"32bit": ARCHITECTURE, "64bit": ARCHITECTURE}),
    "autoupdate": record({"architecture": record({"32bit": AUTOUPDATE_ARCHITECTURE, "64bit": AUTOUPDATE_ARCHITECTURE}),
                          "extract_dir": text(), "hash": HASH_EXTRACTION, "note": STRINGS, "url": URI}),
    "bin": NESTED, "persist": NESTED, "checkver": CHECKVER, "depends": STRINGS, "description": text(0),
    "extract_dir": STRINGS, "extract_to": STRINGS, "hash": HASH, "homepage": URI, "license": text(),
    "notes": STRINGS, "post_install": STRINGS, "pre_install": STRINGS, "pre_uninstall": STRINGS,
    "post_uninstall": STRINGS, "shortcuts": SHORTCUTS, "url": NO_VARIABLE_URI, "version": text(pattern=r"^[\w\.\-+_]+$"),
}, ["version", "homepage", "license"])


def problems(kind, manifest):
    rule = SCOOP if kind == "scoop" else WINGET[kind]
    trouble = rule(manifest)
    return [trouble] if trouble else []
