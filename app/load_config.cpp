// morven.exe's load configuration, which mingw-w64 gives no program. It carries one setting: the loader
// resolves the program's imports from the system folder only (DependentLoadFlags, read by
// Windows 10 1607 and later). Nothing else is asked of it: the stack cookie and the exception
// handler table are left empty (no /GS cookie, no SafeSEH), as GCC's code uses neither.
#include <windows.h>

#include <cstddef>
#include <cstdint>

// The fields of the Windows 10 layout up to the security cookie; mingw-w64's winnt.h still names
// DependentLoadFlags "Reserved1". The pointer-sized fields follow the architecture.
struct LoadConfiguration {
  std::uint32_t Size;
  std::uint32_t TimeDateStamp;
  std::uint16_t MajorVersion;
  std::uint16_t MinorVersion;
  std::uint32_t GlobalFlagsClear;
  std::uint32_t GlobalFlagsSet;
  std::uint32_t CriticalSectionDefaultTimeout;
  std::uintptr_t DeCommitFreeBlockThreshold;
  std::uintptr_t DeCommitTotalFreeThreshold;
  std::uintptr_t LockPrefixTable;
  std::uintptr_t MaximumAllocationSize;
  std::uintptr_t VirtualMemoryThreshold;
#ifdef _WIN64
  std::uintptr_t ProcessAffinityMask;
  std::uint32_t ProcessHeapFlags;
#else
  std::uint32_t ProcessHeapFlags;
  std::uintptr_t ProcessAffinityMask;
#endif
  std::uint16_t CSDVersion;
  std::uint16_t DependentLoadFlags;
  std::uintptr_t EditList;
  std::uintptr_t SecurityCookie;
};

static_assert(offsetof(LoadConfiguration, DependentLoadFlags) == (sizeof(void*) == 8 ? 78 : 54));
static_assert(sizeof(LoadConfiguration) == (sizeof(void*) == 8 ? 96 : 64));

constexpr LoadConfiguration SystemFolderImports() {
  LoadConfiguration configuration{};
  configuration.Size = sizeof configuration;
  configuration.DependentLoadFlags = LOAD_LIBRARY_SEARCH_SYSTEM32;
  return configuration;
}

// The name a linker looks for; in a section of its own, which the build points the directory at
// (scripts/set-load-config.py), as GNU ld 2.40 does not. Kept, though nothing refers to it.
extern "C" const LoadConfiguration _load_config_used __attribute__((used, section(".lcfg"))) = SystemFolderImports();
