// Message boxes and the file chooser.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

namespace platform::ui {

// Box types (host numbers): buttons in the low bits, icon above.
inline constexpr unsigned kMbOk = 0x00;
inline constexpr unsigned kMbOkCancel = 0x01;
inline constexpr unsigned kMbYesNo = 0x04;
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconWarning = 0x30;
inline constexpr unsigned kMbIconInformation = 0x40;
// Above every window of the desktop (the GTK backend keeps it above).
inline constexpr unsigned kMbSystemModal = 0x1000;
inline constexpr unsigned kMbButtonMask = 0x0F;
inline constexpr unsigned kMbIconMask = 0xF0;

// Shows a modal message box over `owner` (kNoWindow: none) and returns the
// button pressed: kIdOk, kIdCancel, kIdYes or kIdNo (closing the box counts
// as Cancel, or No for a Yes/No box). From any thread: a worker's box is
// handed to the UI thread and the worker blocks until it is answered.
int MessageBox(Hwnd owner, const std::string& text, const std::string& caption, unsigned type);

struct FileDialogOptions {
  std::string title;  // "" for the backend's default
  // Pairs of description and pattern list separated by '|', ending in "||":
  // "Program Files (*.exe)|*.exe|All Files (*.*)|*.*||". Patterns within one
  // entry are separated by ';'.
  std::string filter;
  std::string default_extension;  // without the dot; added when the name has none
  std::string initial_file;       // Windows-form or host path
  bool must_exist = true;
};

// One filter entry of FileDialogOptions::filter.
struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;
};
std::vector<FileFilter> ParseFileFilter(const std::string& filter);

// Where a file chooser opens and what it offers beside, as host paths.
struct FileDialogStart {
  std::filesystem::path folder;               // the folder shown first; empty: none exists
  std::filesystem::path file;                 // the file selected in it, or empty
  std::vector<std::filesystem::path> places;  // the prefix's drives, in letter order
};
// The start of a chooser for `options`: the folder of the initial file (the
// file itself selected when it exists); without one, or when its folder is
// gone, the program folder (platform::ProgramFolder), where the user starts
// from as a Windows program's chooser starts in its working folder. A
// missing folder gives way to its nearest existing parent. The places are
// the drives of the drive map whose host folders exist.
FileDialogStart ResolveFileDialogStart(const FileDialogOptions& options);

// An open-file chooser over `owner`. The chosen file as a Windows-form path
// (through the drive map; "Z:\..." for host files), or nullopt when the
// user cancelled. UI thread only.
std::optional<std::string> GetOpenFileName(Hwnd owner, const FileDialogOptions& options);

}  // namespace platform::ui
