// Form3, the progress window of a batch run: a two-line status text, a bar over a white track, the
// product name as a logo and a Cancel button. The batch run loads it by setting the bar width, shows
// it, updates it and unloads it; the window itself only places itself and sets the run's cancel
// request.
#pragma once

#include <string>

#include "core/cut_comment.h"
#include "forms/forms.h"

namespace morven {

class Form3 : public forms::Form, public core::ProgressOps {
 public:
  // cancelRequest: the run's request to stop before its next path, which Cancel sets; it must
  // outlive the window.
  Form3(forms::WindowSystem& system, bool& cancelRequest);

  // Front to back.
  forms::CommandButton Com1;
  forms::ControlArray<forms::Label> L1;  // 0 the status text, 1 the logo
  forms::Shape Sh2;                      // the bar
  forms::Shape Sh1;                      // the track, 240 logical pixels wide

  // Cancel, Enter and Esc.
  void Com1_Click();

  // Bar widths are logical pixels (240 full); the first setting loads the window, which places
  // itself without showing.
  void SetBarWidth(int pixels) override;
  float BarWidth() override;
  void Yield() override;
  void SetStatus(const std::wstring& text);
  // Set once the session ends during the run after all (its end was refused, then forced): the
  // batch run stops before the next path, having finished the one it is on. An end that was asked
  // and called off sets nothing.
  bool SessionEnding() const { return sessionEnding_; }

 protected:
  void Load() override;
  void QueryUnload(bool& cancel, int reason) override;
  void SessionEnd() override;

 private:
  bool& cancelRequest_;
  bool sessionEnding_ = false;
};

}  // namespace morven
