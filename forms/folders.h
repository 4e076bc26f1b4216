// What the drive list and the folder list read of the system, and nothing else: the toolkit's
// model asks these when a form loads and when a list changes, never while a form is built.
#pragma once

#include <string>
#include <vector>

namespace morven::forms {

class Folders {
 public:
  virtual ~Folders() = default;
  // The process's current folder; it ends in a backslash only at a drive root ("C:\").
  virtual std::wstring CurrentFolder() = 0;
  // Drives for the drive list: two characters each, the letter in lower case and a colon ("c:"),
  // in letter order.
  virtual std::vector<std::wstring> Drives() = 0;
  // Volume label of a drive, empty when it has none or can't be read. Never throws.
  virtual std::wstring DriveLabel(const std::wstring& drive) = 0;
  // Throws Failure (kErrorNotReady and the like) when the drive can't be selected now.
  virtual void CheckDrive(const std::wstring& drive) = 0;
  // The folder that a bare drive ("d:") stands for: that drive's current folder, else its root.
  // Throws Failure when the drive can't be reached.
  virtual std::wstring FolderOfDrive(const std::wstring& drive) = 0;
  // Names of the visible subfolders of folder, in the order the folder list shows them (case-
  // insensitive by name). Throws Failure when folder can't be read.
  virtual std::vector<std::wstring> Subfolders(const std::wstring& folder) = 0;
  // Whether path is a folder (false for a file). Throws Failure when path can't be reached.
  virtual bool IsFolder(const std::wstring& path) = 0;
};

}  // namespace morven::forms
