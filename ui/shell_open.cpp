#include "ui/shell_open.h"

#include "core/failure.h"

namespace morven {
namespace {

// ShellExecute's results up to 32 are its error codes; anything above means it started a program.
constexpr std::int32_t kLastShellError = 32;
// SE_ERR_NOASSOC: nothing is associated with the target's type.
constexpr std::int32_t kNoAssociation = 31;

}  // namespace

void ShellOpen(platform::Shell& shell, forms::WindowSystem& system, const std::wstring& target,
               const std::wstring& extra) {
  if (shell.ShellOpen(target) > kLastShellError) return;
  forms::MsgBox(system, L"実行に失敗しました。" + extra, forms::kMbIconHand);
}

void OpenDocument(DocumentServices services, forms::WindowSystem& system, const std::wstring& path,
                  const std::wstring& missing) {
  platform::Shell& shell = services.shell;
  platform::Files& files = services.files;
  const std::int32_t result = shell.ShellOpen(path);
  if (result > kLastShellError) return;
  bool present = false;
  CarryOn([&] { present = (files.Attributes(path) & core::kAttrDirectory) == 0; });
  if (present && result == kNoAssociation && shell.OpenWithTextEditor(path) > kLastShellError) return;
  forms::MsgBox(system, L"実行に失敗しました。" + (present ? std::wstring() : missing), forms::kMbIconHand);
}

}  // namespace morven
