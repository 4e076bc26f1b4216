// The file role: what the program asks of the file system beyond the conversion core's reads
// (core::SourceFiles): replacing a file whole, copying, deleting, listing a folder's files and
// making a folder. Every file MORVEN writes over goes through a neighbour and one rename, so
// that a target holds its old or its new content at every instant.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/file_access.h"

namespace morven::platform {

class Files : public core::SourceFiles {
 public:
  // Puts a copy of from at to, through a neighbour as below: at every instant to holds its old
  // content or the whole new one, under its own name, and keeps its attributes. A failure removes
  // the neighbour. Throws Failure when to can't be written (read-only, locked, folder missing)
  // before a byte is written.
  virtual void CopyFile(const std::wstring& from, const std::wstring& to) = 0;

  // A replacement in two steps that nothing can split: the new content is written to a neighbour
  // (a new file of this process's own in target's folder, named by core::NeighbourName; a name
  // that is taken, by any file or folder, is passed over), and ReplaceWith puts it in place.
  struct Neighbour {
    std::wstring path;
    std::unique_ptr<core::ByteSink> sink;  // its Close flushes the content to the disk
  };
  // Refuses, before anything is created, a target that can't be replaced: a read-only file or a
  // folder (access denied), one that another program holds (sharing violation), a missing folder.
  virtual Neighbour CreateNeighbour(const std::wstring& target) = 0;
  // Carries target's attributes over onto the closed neighbour, then renames it to target in one
  // step that replaces an existing target. Throws Failure, leaving both as they were.
  virtual void ReplaceWith(const std::wstring& neighbour, const std::wstring& target) = 0;
  // Names, without their folder, of every file (hidden and system ones too, no folders) that
  // matches pattern, a folder and a name with * and ?. Throws Failure when the folder can't be read.
  virtual std::vector<std::wstring> FileNames(const std::wstring& pattern) = 0;
  // Makes the folder, whose parent is there; one that is there already is fine. Throws Failure
  // when it can't be made, or a file holds its name.
  virtual void CreateFolder(const std::wstring& path) = 0;
  // Throws Failure when the file is missing or still open.
  virtual void DeleteFile(const std::wstring& path) = 0;
  // path as this process opens it: made full from the current folder, or a drive's own current
  // folder ("M:A.DXF"), with "." and ".." applied, as Windows resolves it. A path the system
  // can't complete (an empty one) comes back as it is.
  virtual std::wstring FullPath(const std::wstring& path) = 0;
  // The identity of the file or folder at path, whoever holds it open; none when nothing is
  // there. Throws Failure when it can't be told (a drive gone).
  virtual std::optional<core::FileIdentity> IdentityOf(const std::wstring& path) = 0;
};

}  // namespace morven::platform
