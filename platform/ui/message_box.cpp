#include "platform/ui/message_box.h"

#include <glib.h>

#include <cstdio>
#include <future>

#include "platform/fs/drive_map.h"
#include "platform/fs/path_map.h"
#include "platform/process/module_path.h"
#include "platform/ui/backend.h"
#include "platform/ui/message_queue.h"

namespace platform::ui {
namespace {

struct BoxRequest {
  Hwnd owner;
  std::string text;
  std::string caption;
  unsigned type;
  std::promise<int> answer;
};

}  // namespace

int MessageBox(Hwnd owner, const std::string& text, const std::string& caption, unsigned type) {
  if (IsUiThread()) return CurrentBackend().ShowMessageBox(owner, text, caption, type);
  // Without a running toolkit no thread could answer the box: say what it
  // would have said and report that it could not be shown, as a failed box
  // does, instead of waiting for ever.
  if (!IsUiStarted()) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return 0;
  }
  // A worker's box runs on the UI thread; the worker waits for the answer.
  auto* request = new BoxRequest{owner, text, caption, type, {}};
  std::future<int> answer = request->answer.get_future();
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* req = static_cast<BoxRequest*>(data);
        req->answer.set_value(
            CurrentBackend().ShowMessageBox(req->owner, req->text, req->caption, req->type));
        delete req;
        return G_SOURCE_REMOVE;
      },
      request);
  return answer.get();
}

std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : filter) {
    if (c == '|') {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  std::vector<FileFilter> filters;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;  // the closing "||"
    FileFilter entry{parts[i], {}};
    std::string pattern;
    for (char c : parts[i + 1] + ";") {
      if (c == ';') {
        if (!pattern.empty()) entry.patterns.push_back(pattern);
        pattern.clear();
      } else {
        pattern += c;
      }
    }
    filters.push_back(std::move(entry));
  }
  return filters;
}

namespace {

bool IsFolder(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

// `path` or its nearest existing parent folder; empty when none exists.
std::filesystem::path NearestFolder(std::filesystem::path path) {
  while (!path.empty() && !IsFolder(path)) {
    if (path == path.parent_path()) return {};
    path = path.parent_path();
  }
  return path;
}

}  // namespace

FileDialogStart ResolveFileDialogStart(const FileDialogOptions& options) {
  FileDialogStart start;
  if (!options.initial_file.empty()) {
    const std::filesystem::path initial = HostPathOf(options.initial_file);
    std::error_code error;
    if (IsFolder(initial)) {
      start.folder = initial;
    } else if (!initial.empty() && std::filesystem::exists(initial, error)) {
      start.folder = initial.parent_path();
      start.file = initial;
    } else if (IsFolder(initial.parent_path())) {
      start.folder = initial.parent_path();
    }
  }
  // Without a folder of its own the chooser would open on the toolkit's
  // recent files, outside the prefix.
  if (start.folder.empty()) start.folder = NearestFolder(HostPathOf(ProgramFolder()));
  for (const Drive& drive : ListDrives()) {
    if (IsFolder(drive.host_root)) start.places.push_back(drive.host_root);
  }
  return start;
}

std::optional<std::string> GetOpenFileName(Hwnd owner, const FileDialogOptions& options) {
  std::optional<std::string> chosen =
      CurrentBackend().ShowFileDialog(owner, options, ResolveFileDialogStart(options));
  if (!chosen) return std::nullopt;
  // The backend answers host paths; the system keeps Windows-form ones. A
  // path already in Windows form (a scripted answer) passes unchanged.
  if (!chosen->empty() && chosen->front() == '/') {
    if (auto windows = MapToWindows(*chosen)) return windows;
  }
  return chosen;
}

}  // namespace platform::ui
