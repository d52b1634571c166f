// A model window standing in for the main dialog: it becomes the window the
// core posts to and records what arrives. Needs a running toolkit
// (rlx_test::UiTest); Pump() delivers what has been posted so far.
#pragma once

#include <vector>

#include "core/wire/main_dialog_post.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window.h"

namespace rlx_test {

struct PostedMessage {
  platform::ui::MessageId id = 0;
  platform::ui::WParam wparam = 0;
  platform::ui::LParam lparam = 0;
  bool operator==(const PostedMessage&) const = default;
};

class MainWindowRecorder : public platform::ui::Window {
 public:
  MainWindowRecorder() {
    Attach(nullptr, nullptr);
    SetMainDialogWindow(hwnd());
  }
  ~MainWindowRecorder() override {
    SetMainDialogWindow(platform::ui::kNoWindow);
    DestroyWindow();
  }

  platform::ui::LResult WindowProc(platform::ui::Message& message) override {
    if (message.id >= platform::ui::kWmUser && message.id < platform::ui::kWmRunTask) {
      received.push_back({message.id, message.wparam, message.lparam});
      if (message.payload) payloads.push_back(std::move(message.payload));
    }
    return Window::WindowProc(message);
  }

  // Delivers what is queued and returns everything received so far.
  const std::vector<PostedMessage>& Pump() {
    platform::ui::PumpPendingMessages();
    return received;
  }
  // How many of the received messages have `id`.
  int Count(platform::ui::MessageId id) {
    Pump();
    int count = 0;
    for (const PostedMessage& m : received) count += m.id == id ? 1 : 0;
    return count;
  }

  std::vector<PostedMessage> received;
  std::vector<std::unique_ptr<platform::ui::Payload>> payloads;
};

}  // namespace rlx_test
