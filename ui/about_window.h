// Form2, the About window: the program's icon, name and version, a rights notice and a link to
// the web page. The settings window shows a fresh one modally for each click on About; OK, Enter
// and Esc close it. It reads and changes no settings.
#pragma once

#include <string>

#include "forms/forms.h"
#include "platform/shell.h"

namespace morven {

// The web page the link shows and opens. The project has no site yet: this is an address in a
// domain reserved for examples, which no one can register. Put the real address here.
inline const std::wstring kWebAddress = L"https://morven.example/";

class Form2 : public forms::Form {
 public:
  Form2(forms::WindowSystem& system, platform::Shell& shell);

  // Front to back.
  forms::CommandButton Com1;  // OK: the default and the cancel button
  forms::Line Lin1;           // with Sha1's outline under it, an etched rule
  forms::Shape Sha1;
  forms::Image Img1;  // the window's icon, from Load on
  // 0 the link (Tab reaches it too), 1 the product name, 2 what it converts, 3 the version, 4 the rights notice.
  forms::ControlArray<forms::Label> L1;

  void Com1_Click();
  // Only the link (index 0) does anything: it opens its own caption through the shell, and the
  // window stays open whatever the shell answers.
  void L1_Click(int index);

 protected:
  // Runs for every showing: each one is a fresh window, centred anew.
  void Load() override;

 private:
  platform::Shell& shell_;
};

}  // namespace morven
