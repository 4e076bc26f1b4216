// The instance role. One MORVEN converts at a time in a logon session; a later start hands its
// drop to it instead of losing it. The running instance receives drops while it pumps window
// events (a yield, a message box, the settings window); the answer travels back to the start that
// handed them over.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace morven::platform {

enum class DropAnswer {
  Taken,         // the instance converts the paths (or, with none, showed its window)
  SettingsOpen,  // the instance shows its settings window and converts nothing
  Refused,       // the instance took the message for no drop of ours (core/drop_message.h)
  NoInstance,    // nobody took them: the instance ended meanwhile, or none answered in time
};

class Instance {
 public:
  virtual ~Instance() = default;
  // Whether another instance of the program runs. When none does, the call claims the instance for
  // this process for good, so that a later start sees this one; while another holds it, each call
  // tries again.
  virtual bool OtherInstanceRunning() = 0;
  // What this process answers to a drop handed over to it, once it holds the instance. Set before
  // the instance test, so that a start that finds this process running can always reach it.
  using DropReceiver = std::function<DropAnswer(const std::vector<std::wstring>& paths)>;
  virtual void ReceiveDrops(DropReceiver receiver) = 0;
  // Hands paths (possibly none) to the process that holds the instance and returns its answer;
  // each path goes as a full path, completed from this process's current folder as the system
  // would open it here. Waits while the instance can't answer yet; gives NoInstance when it does
  // not within a few seconds, or ends before it answers.
  virtual DropAnswer HandOverDrop(const std::vector<std::wstring>& paths) = 0;
};

}  // namespace morven::platform
