// <windows.h> for the window system and its peers. Some of its macros carry the names of the
// program's own operations (WindowSystem::MessageBox and Yield, Services::CopyFile and DeleteFile):
// they are removed here, and this code calls the wide-character functions by their full names.
#pragma once

#include <windows.h>

#undef MessageBox
#undef Yield
#undef CopyFile
#undef DeleteFile
