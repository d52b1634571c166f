// The prompt-queue settings of the console: how many requests the
// application prompt keeps, how long it keeps them, how long a program may
// wait for an answer, and whether the main window shows at start-up. The
// application object owns the one instance; the firewall settings read and
// write it. Every value is held to the limits the console starts with, so no
// path (registry, page text, defaults) can leave the prompt with a queue of
// no requests or a wait of no time. Used on the user-interface thread.
#pragma once

#include <cstdint>

class CPromptQueueSettings {
 public:
  static constexpr std::int32_t kMinMaxNum = 1;
  static constexpr std::int32_t kMaxMaxNum = 500;
  static constexpr std::int32_t kMinMaxWait = 1;  // seconds
  static constexpr std::int32_t kMaxMaxWait = 86400;
  static constexpr std::int32_t kMinMaxAppWait = 1;  // seconds
  static constexpr std::int32_t kMaxMaxAppWait = 600;

  // The defaults: MaxNum 20, MaxWait 60 s, MaxAppWait 120 s, ShowWindow off.
  static constexpr std::int32_t kDefaultMaxNum = 20;
  static constexpr std::int32_t kDefaultMaxWait = 60;
  static constexpr std::int32_t kDefaultMaxAppWait = 120;

  // Most requests kept in the prompt queue.
  std::int32_t max_num() const { return max_num_; }
  // Seconds a prompt is kept.
  std::int32_t max_wait() const { return max_wait_; }
  // Seconds a program may wait for an answer.
  std::int32_t max_app_wait() const { return max_app_wait_; }
  // Whether the main window is shown on start-up.
  bool show_window() const { return show_window_; }

  // Each setter clamps its value into the limits above.
  void set_max_num(std::int64_t value);
  void set_max_wait(std::int64_t seconds);
  void set_max_app_wait(std::int64_t seconds);
  void set_show_window(bool show) { show_window_ = show; }

  // Back to the defaults.
  void SetDefaults();

 private:
  std::int32_t max_num_ = kDefaultMaxNum;
  std::int32_t max_wait_ = kDefaultMaxWait;
  std::int32_t max_app_wait_ = kDefaultMaxAppWait;
  bool show_window_ = false;
};
