#include "platform/win32/fault_seam.h"

#include <windows.h>

namespace morven::win32::seam {
namespace {

struct Armed {
  bool pending = false;
  Call call = Call::FlushFileBuffers;
  std::uint32_t error = 0;
};
Armed armed;

}  // namespace

void FailNext(Call call, std::uint32_t error) { armed = Armed{true, call, error}; }

bool Pending() { return armed.pending; }

void Disarm() { armed = Armed{}; }

bool Fails(Call call) {
  if (!armed.pending || armed.call != call) return false;
  const std::uint32_t error = armed.error;
  Disarm();
  SetLastError(error);
  return true;
}

}  // namespace morven::win32::seam
