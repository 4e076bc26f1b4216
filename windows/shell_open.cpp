#include "windows/shell_open.h"

namespace morven {
namespace {

// ShellExecute's results up to 32 are its error codes; anything above means it started a program.
constexpr std::int32_t kLastShellError = 32;

}  // namespace

void ShellOpen(platform::Services& services, forms::WindowSystem& system, const std::wstring& target,
               const std::wstring& extra) {
  if (services.ShellOpen(target) > kLastShellError) return;
  forms::MsgBox(system, L"実行に失敗しました。" + extra, forms::kMbIconHand);
}

}  // namespace morven
