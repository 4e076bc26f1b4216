// One installation of the program per test: a scratch program folder holding a copy of the
// morven.exe under test (MORVEN_EXE) and a settings file with the designed defaults, a models
// folder for the sources, and a folder the child's TMP names, so that its morven.tmp is seen.
//
// The fixture remembers every file a test puts down, so that a test states only the outputs it
// expects: ExpectFolderHolds checks that a folder holds its sources unchanged, those outputs byte
// for byte, and nothing else.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace morven::e2e {

class MorvenTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // A new folder in parent (by default the scratch folder).
  std::wstring Folder(const std::wstring& name, const std::wstring& parent = {});
  // Writes a source file and returns its path; attributes are set after writing.
  std::wstring Put(const std::wstring& folder, const std::wstring& name, const std::string& bytes,
                   DWORD attributes = 0);

  // Starts the program as the shell does for dropped paths: separated by spaces, a path that
  // holds a space in double quotes.
  std::unique_ptr<Child> Drop(const std::vector<std::wstring>& paths);
  // Starts another instance of the same installation, with its own TMP folder.
  std::unique_ptr<Child> DropWithTemp(const std::vector<std::wstring>& paths, const std::wstring& temp);

  // folder holds the sources put there (bytes and attributes unchanged), outputs (name -> bytes)
  // and the folders made there, nothing else.
  void ExpectFolderHolds(const std::wstring& folder, const std::map<std::wstring, std::string>& outputs);
  // The child's temporary folder is empty, and the program folder holds the program and its
  // settings file as they were.
  void ExpectNoLeftovers();

  // The message box shows text, the buttons, default and icon of the Win32 style, and title.
  static void ExpectBox(const MessageBoxView& box, const std::wstring& text, unsigned style,
                        const std::wstring& title);

  // Waits for the result report, checks it and closes it, then waits for the process to end.
  static void ExpectReportThenEnd(Child& child, const std::wstring& text);

  std::unique_ptr<ScratchFolder> scratch_;
  std::wstring program_;  // the program folder
  std::wstring exe_;      // morven.exe in it
  std::wstring models_;   // the sources' folder
  std::wstring temp_;     // TMP and TEMP of the child
  std::wstring appData_;  // APPDATA of the child: the settings of a copy that can't write its own folder
  std::string settings_;  // the bytes of MORVEN.INI

 private:
  struct Source {
    std::string bytes;
    DWORD attributes;
  };
  std::map<std::wstring, std::map<std::wstring, Source>> sources_;  // folder -> name -> file
  std::map<std::wstring, std::vector<std::wstring>> subfolders_;    // folder -> names
};

// Equal bytes, or a failure naming the file, both sizes and the first difference (never the
// whole of a large file).
void ExpectSameBytes(const std::wstring& name, const std::string& expected, const std::string& actual);

}  // namespace morven::e2e
