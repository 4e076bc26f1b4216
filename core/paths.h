// The rules of path text, one place for every layer: how a folder is written, where a path splits,
// what a drive root is. Pure string work, the same on every system: nothing here asks the file
// system. A separator is a backslash or a forward slash, as Win32 reads either.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace morven {

bool IsSeparator(wchar_t c);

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

}  // namespace morven
