// The headless window system of the tests: forms run without windows, message boxes are answered
// from a script and recorded, and actions scheduled for yields stand in for the user's clicks.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "forms/forms.h"

namespace morven::test {

struct ShownMessage {
  std::wstring text;
  int style;
  std::wstring title;
};

class ScriptedSystem : public forms::WindowSystem {
 public:
  // Queues the answer to the next message box. A box shown with no answer queued fails the test
  // (naming its text) and is answered IDOK.
  void Answer(int answer);
  // Or: answers every message box from a function (used when the queue is empty).
  std::function<int(const ShownMessage&)> answerer;
  // Every message box shown so far, in order.
  const std::vector<ShownMessage>& Messages() const { return messages_; }

  // Runs action during the n-th yield from now (1: the next yield).
  void AtYield(int n, std::function<void()> action);

  // What happens while a form is shown modally; it must unload the form. Without one, a modal
  // show fails the test and unloads the form.
  std::function<void(forms::Form&)> whileModal;

  void SetScreen(float widthTwips, float heightTwips);

  int MessageBox(const std::wstring& text, int style, const std::wstring& title) override;
  void Yield() override;
  // The clock stands still but for WaitUntil.
  std::chrono::steady_clock::time_point Now() override { return now_; }
  // A yield; then, unless done holds, the clock moves on to deadline.
  void WaitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done) override;
  // How many times WaitUntil was called.
  int Waits() const { return waits_; }
  // Time passes, as during a long step.
  void Advance(std::chrono::milliseconds by) { now_ += by; }
  void Beep() override { ++beeps_; }
  int Beeps() const { return beeps_; }
  float ScreenWidth() override { return screenWidth_; }
  float ScreenHeight() override { return screenHeight_; }
  std::unique_ptr<forms::FormPeer> CreatePeer(forms::Form&) override { return nullptr; }
  // The frame a window of the style has at 96 dots per inch on Windows.
  forms::Size HeadlessOuterSize(const forms::FormStyle& style) override;
  // Runs whileModal, which must unload the form or ask to quit.
  void RunModal(forms::Form& form) override;
  // From here a message box fails the test: nothing more is shown.
  void Quit() override { ++quits_; }
  // How many times Quit was asked.
  int Quits() const { return quits_; }
  void BringToFront() override { ++broughtToFront_; }
  int BroughtToFront() const { return broughtToFront_; }
  void HoldSessionEnd(const std::wstring& reason) override { holds_.push_back(reason); }
  // KeepInFront records how many messages had been shown by then.
  void KeepInFront() override { keptInFront_.push_back(messages_.size()); }
  const std::vector<std::size_t>& KeptInFront() const { return keptInFront_; }
  // Every reason given to HoldSessionEnd, in order (empty ones let the end go ahead again).
  const std::vector<std::wstring>& SessionEndHolds() const { return holds_; }

 private:
  std::vector<int> answers_;
  std::vector<ShownMessage> messages_;
  std::vector<std::pair<int, std::function<void()>>> scheduled_;
  std::vector<std::size_t> keptInFront_;
  int yields_ = 0;
  int waits_ = 0;
  std::chrono::steady_clock::time_point now_{};
  int beeps_ = 0;
  int broughtToFront_ = 0;
  int quits_ = 0;
  std::vector<std::wstring> holds_;
  float screenWidth_ = 1024 * 15.0f, screenHeight_ = 768 * 15.0f;
};

}  // namespace morven::test
