#include "tests/support/scripted_system.h"

#include <gtest/gtest.h>

namespace morven::test {

void ScriptedSystem::Answer(int answer) { answers_.push_back(answer); }

int ScriptedSystem::MessageBox(const std::wstring& text, int style, const std::wstring& title) {
  if (quits_ != 0) {
    ADD_FAILURE() << "a message box after the quit (style " << style << "): " << testing::PrintToString(text);
    return forms::kIdCancel;
  }
  messages_.push_back({text, style, title});
  if (!answers_.empty()) {
    int answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
  }
  if (answerer) return answerer(messages_.back());
  ADD_FAILURE() << "unexpected message box (style " << style << "): "
                << testing::PrintToString(text);
  return forms::kIdOk;
}

void ScriptedSystem::AtYield(int n, std::function<void()> action) {
  scheduled_.emplace_back(yields_ + n, std::move(action));
}

void ScriptedSystem::Yield() {
  ++yields_;
  // Actions may schedule further actions: take the due ones out first.
  std::vector<std::function<void()>> due;
  for (auto it = scheduled_.begin(); it != scheduled_.end();) {
    if (it->first == yields_) {
      due.push_back(std::move(it->second));
      it = scheduled_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& action : due) action();
}

void ScriptedSystem::WaitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done) {
  ++waits_;
  Yield();
  if (!done() && now_ < deadline) now_ = deadline;
}

void ScriptedSystem::SetScreen(float widthTwips, float heightTwips) {
  screenWidth_ = widthTwips;
  screenHeight_ = heightTwips;
}

// Frame metrics of Windows at 96 dots per inch, in pixels: a one-line border is 1 pixel, a
// dialog frame 3, a caption bar 19 over the frame.
forms::Size ScriptedSystem::HeadlessOuterSize(const forms::FormStyle& style) {
  constexpr int kBorderPixels = 1, kDialogFramePixels = 3, kCaptionPixels = 19;
  const int frame = style.border == forms::Border::FixedSingle ? kBorderPixels : kDialogFramePixels;
  const int caption = style.titleBar ? kCaptionPixels : 0;
  return {static_cast<float>(style.clientWidth + 2 * frame * forms::kTwipsPerPixel),
          static_cast<float>(style.clientHeight + (2 * frame + caption) * forms::kTwipsPerPixel)};
}

void ScriptedSystem::RunModal(forms::Form& form) {
  if (whileModal) {
    whileModal(form);
  } else {
    ADD_FAILURE() << "a form was shown modally with nothing scripted to close it";
  }
  if (form.Loaded() && quits_ == 0) {
    if (whileModal) ADD_FAILURE() << "the modal script left the form loaded";
    form.Unload(forms::kCloseByProgram);
  }
}

}  // namespace morven::test
