// A test seam in the Win32 services: tests/win32 makes one Win32 call fail that only real Windows
// fails (a flush that the disk refuses; the access denied that Windows, not Wine, answers for a
// folder in the way of a new file), to see what the services make of it under Wine. Nothing in the
// program arms it; unarmed, a covered call goes to the system as before.
#pragma once

// No windows.h here: its macros would rename the services' CopyFile and DeleteFile.
#include <cstdint>

namespace morven::win32::seam {

// The covered calls, each at the sites named.
enum class Call {
  FlushFileBuffers,  // a replacing copy's flush, and a neighbour's sink's in its Close
  CreateNewFile,     // CreateFileW of a neighbour under a name of its own (CREATE_NEW)
  ClearMark,         // SetFileAttributesW: the neighbour's mark cleared before the rename that makes it the target
};

// The next call of that kind is not made and fails with error; one call at a time.
void FailNext(Call call, std::uint32_t error);
// Whether an armed failure has not been met yet; Disarm drops it.
bool Pending();
void Disarm();

// At a covered site: true, with error as the last error, when the call is to fail; it is then
// disarmed.
bool Fails(Call call);

}  // namespace morven::win32::seam
