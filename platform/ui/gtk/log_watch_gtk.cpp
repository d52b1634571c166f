// The test hook that collects what the toolkit logs as warnings and
// critical messages: GTK and the libraries below it report a misuse (a
// widget given less room than it needs, a failed assertion) this way and
// go on, so a test sees such a fault only by watching the log.
#include <glib.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/gtk/gtk_testing.h"

namespace platform::ui::gtk {
namespace {

std::mutex watch_mutex;
std::vector<std::string>* watched = nullptr;  // while a watch lives

std::string FieldText(const GLogField& field) {
  if (field.value == nullptr) return "";
  const auto* text = static_cast<const char*>(field.value);
  return field.length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(field.length));
}

// Every message comes here, from any thread: GTK logs through the
// structured log, which no per-domain handler sees, and GLib hands the
// plain log's messages on to it too. The message is then written as
// GLib would.
GLogWriterOutput Write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) {
    std::string domain;
    std::string message;
    for (gsize i = 0; i < count; ++i) {
      const std::string key = fields[i].key;
      if (key == "GLIB_DOMAIN") domain = FieldText(fields[i]);
      if (key == "MESSAGE") message = FieldText(fields[i]);
    }
    std::lock_guard lock(watch_mutex);
    if (watched != nullptr) watched->push_back(domain + ": " + message);
  }
  return g_log_writer_default(level, fields, count, nullptr);
}

}  // namespace

ToolkitLogWatchForTest::ToolkitLogWatchForTest() {
  // GLib takes one writer for the life of the process.
  static std::once_flag installed;
  std::call_once(installed, [] { g_log_set_writer_func(Write, nullptr, nullptr); });
  std::lock_guard lock(watch_mutex);
  watched = &messages_;
}

ToolkitLogWatchForTest::~ToolkitLogWatchForTest() {
  std::lock_guard lock(watch_mutex);
  watched = nullptr;
}

std::vector<std::string> ToolkitLogWatchForTest::messages() const {
  std::lock_guard lock(watch_mutex);
  return messages_;
}

}  // namespace platform::ui::gtk
