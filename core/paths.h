// The rules of path text, one place for every layer: how a folder is written, where a path splits,
// what a drive root is. Pure string work, the same on every system: nothing here asks the file
// system. A separator is a backslash or a forward slash, as Win32 reads either.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morven {

bool IsSeparator(wchar_t c);

// An ASCII letter, either case: what may stand before the colon of a drive.
bool IsDriveLetter(wchar_t c);

// The drive letter and colon that text begins with, as written ("d:" of "d:\DATA" or
// "d: [DATA]"); empty when text begins otherwise.
std::wstring DriveOf(const std::wstring& text);

// A drive letter and a colon, nothing more ("d:").
bool IsBareDrive(const std::wstring& path);

// The root "d:\" of the drive that text begins with ("d:", "d:\DATA"); empty when it begins with
// no drive letter and colon.
std::wstring DriveRoot(const std::wstring& text);

// path without one trailing backslash: "C:\" becomes "C:". Callers append a backslash and a name.
std::wstring TrimTrailingBackslash(const std::wstring& path);

// The form in which the program holds a folder (the program folder, the current folder, the
// folder list's path): no trailing separator, but for a drive root, which keeps its backslash (a
// bare drive "C:" gets one).
std::wstring FolderForm(std::wstring folder);

// Everything in front of path's last separator, the separator excluded ("C:\A.DXF" gives "C:");
// nothing when path holds no separator.
std::optional<std::wstring> FolderInFront(const std::wstring& path);

// Where path's last name starts: after its last separator, or after a drive letter and colon
// ("C:A.DXF"); 0 when path is a name alone. A sibling of path is path's text up to here and a name.
std::size_t NameStart(const std::wstring& path);

// What follows the program's name on a command line, without the blanks that separate the two.
// A quoted name ends at its closing quote, an unquoted one at the first blank.
std::wstring ArgumentsOf(const std::wstring& commandLine);

// ---- Names that reach the file system ----
// Lengths are UTF-16 units, as Windows counts them (wchar_t is 32 bits on other hosts: a
// character past U+FFFF counts two).

// The longest name NTFS stores in one folder.
inline constexpr std::size_t kMaxNameLength = 255;
// The longest path the Win32 services can name: the system's 32,767 units less the "\\?\UNC\"
// that long paths are given. A longer text is not cut by the system but wraps at 32,768.
inline constexpr std::size_t kMaxPathLength = 32767 - 8;
// The longest output folder: room behind it for a backslash and any name, MORVEN's own files
// beside an output included.
inline constexpr std::size_t kMaxFolderLength = kMaxPathLength - 1 - kMaxNameLength;

std::size_t Utf16Length(std::wstring_view text);

// A control character, NUL included: no name may hold one.
bool IsControlCharacter(wchar_t c);
bool HasControlCharacter(std::wstring_view text);

// Whether name can stand as one file name in a folder: not empty, no separator, colon (a stream),
// NUL or other control character, none of * ? " < > |, not "." or "..", no dot or blank at its end
// (Win32 drops them and names another file), not a device (CON, NUL, COM1 ... with or without an
// extension), at most kMaxNameLength units.
bool IsFileName(std::wstring_view name);

// Whether path begins at a drive's root ("C:\\", "C:/") or a share ("\\\\server"): a path that no
// current folder completes.
bool IsFullPath(std::wstring_view path);

// Whether path is a full path from a drive ("C:\DATA\A.DXF", the root "C:\") or a share
// ("\\server\share\A.DXF") with each of its names a file name by IsFileName, no separator doubled
// (one at its end is allowed), at most kMaxPathLength units.
bool IsWellFormedFullPath(std::wstring_view path);

// Whether path is a full path as IsWellFormedFullPath takes it, or one in the long form that
// Windows also opens: "\\?\" before a path from a drive, "\\?\UNC\" before a share's.
bool IsWellFormedDroppedPath(std::wstring_view path);

// Whether folder can take output: a full path from a drive ("C:\DATA", "C:\") or a share
// ("\\server\share\DATA"), each of its names a file name by IsFileName, at most
// kMaxFolderLength units. A trailing backslash is allowed; a relative folder is not one.
bool IsOutputFolder(std::wstring_view folder);

// The one way to an output path: folder (no trailing backslash but at a drive root), a
// backslash, name. Throws Failure (kErrorInvalidName) when name is not a file name, and
// (kErrorFilenameTooLong) when the path would be longer than kMaxPathLength: neither reaches the
// file system.
std::wstring OutputPathIn(const std::wstring& folder, const std::wstring& name);

// An output's name: suffix in front of the last four characters of the source's name (its
// extension, in the letter case stored), the whole name when it is shorter.
std::wstring OutputName(const std::wstring& foundName, const std::wstring& suffix);

// Whether path ends in ".dxf", in any letter case.
bool EndsInDxf(const std::wstring& path);

// ---- Comparing paths as NTFS does ----

// The upper case of one UTF-16 unit by the table NTFS compares names with (the simple Unicode
// uppercase; a unit without one, a surrogate included, stands for itself).
wchar_t UpcaseUnit(wchar_t c);

// path as a key by which two spellings of one file compare equal: each unit upcased, a slash as a
// backslash.
std::wstring PathKey(std::wstring_view path);

// Whether a and b name the same file on NTFS by their text alone.
bool SamePath(std::wstring_view a, std::wstring_view b);

}  // namespace morven
