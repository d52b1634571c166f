// The web-view control: shows a page of the program's resources (a "res:"
// URL) and is the bridge between the page's script and the program.
//
// - The program calls page functions by name with string arguments, passed
//   as script values (never spliced into script text), in call order.
// - The page's function names are known once the document has loaded, so a
//   parent binding functions on DocumentComplete learns at once whether each
//   exists.
// - A call made while a document is loading is kept, in call order, and made
//   once the document has loaded and its functions are known, before the
//   parent hears of the document; a kept call to a function the document
//   lacks is dropped. A new Navigate discards the calls kept for the old one.
// - The page calls the program through window.external, which exists only in
//   res: documents; its methods are the names of the program-wide table
//   (PageHostConfig) and each call reaches the program-wide handler with the
//   calling view, in the view's turn of the message queue.
//
// The parent hears about the document through WM_NOTIFY with a
// WebViewNotify record: kWvnDocumentComplete when a document has loaded,
// kWvnScriptError when a called page function failed (once per function and
// document). UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace platform::ui {

inline constexpr int kWvnDocumentComplete = -4001;
inline constexpr int kWvnScriptError = -4002;
// The loaded document has been drawn on screen for the first time (once per
// document; only a shown window draws).
inline constexpr int kWvnDocumentPainted = -4003;

struct WebViewNotify {
  NotifyHeader header;
  std::string url;       // the document's URL
  std::string function;  // kWvnScriptError: the failing page function
};

// One argument of a window.external call, as the page passed it.
struct PageArg {
  bool is_number = false;
  std::string text;   // the value as text (numbers too, as the script prints them)
  double number = 0;  // when is_number
};

struct ExternalCall {
  std::string method;
  std::vector<PageArg> args;  // in the page's order
};

class WebView;

// Program-wide settings of every web view, set once at start-up.
struct PageHostConfig {
  // The methods of window.external (case-sensitive); other names do not
  // exist in the page.
  std::vector<std::string> external_methods;
  // Called for each window.external call; nothing happens without it.
  std::function<void(WebView& view, const ExternalCall& call)> on_external_call;
  // Caption of the page's alert and confirmation boxes.
  std::string dialog_caption;
};
void SetPageHostConfig(PageHostConfig config);
const PageHostConfig& CurrentPageHostConfig();

// Starts the web process that all web views of the program share, now,
// while the program prepares its windows, so that its first page does not
// wait for the process to start (a few hundred milliseconds). The process
// is kept for the program's life. Does nothing when a view exists already,
// when the toolkit has not started, or on the headless toolkit. UI thread.
void StartWebProcess();

// The host path of the running program, which names its resources in res:
// URLs; "" when it cannot be had.
std::string ProgramPath();
// "res://<program path>/<page>" with both parts percent-encoded (the page
// keeps its '/' separators). "" when `program_path` is empty.
std::string BuildResUrl(const std::string& program_path, const std::string& page);
// Splits a res: URL into its decoded program path and resource name. False
// for anything else.
bool ParseResUrl(const std::string& url, std::string* program_path, std::string* resource);
// True for a URL of the res: scheme.
bool IsResUrl(const std::string& url);

// The part of a web view that a backend provides.
class WebViewPeer : public WindowPeer {
 public:
  virtual void Navigate(const std::string& url) = 0;
  virtual void CallFunction(const std::string& name, const std::vector<std::string>& args) = 0;
};

class WebView : public Control {
 public:
  explicit WebView(int id);

  // Starts loading `url`; DocumentComplete follows later. False when the
  // view has no window.
  bool Navigate(const std::string& url);
  const std::string& url() const { return url_; }
  // A document has finished loading (until the next Navigate).
  bool document_ready() const { return document_ready_; }
  // The loaded document has been drawn on screen (until the next Navigate).
  bool document_painted() const { return document_painted_; }
  // True when the loaded document defines a global function `name`.
  bool HasPageFunction(const std::string& name) const;
  // Calls page function `name` with `args` (strings, first argument first).
  // While a document is loading the call is kept for it (true). False when
  // nothing was navigated to, or the loaded document has no such function; a
  // failure inside the function is reported later through kWvnScriptError.
  bool CallPageFunction(const std::string& name, const std::vector<std::string>& args);

  // The keys a page never sees: F5 (refresh), Esc, and with Ctrl held O
  // (open), P (print), N (new window) and F (find). Consults IsKeyDown.
  static bool FiltersKey(int vk);

  // Backend use: the document at `url` finished loading and defines
  // `functions`; makes the calls kept for it, then tells the parent.
  void DocumentLoaded(const std::string& url, std::set<std::string> functions);
  // Backend use: the loaded document at `url` has been drawn on screen;
  // tells the parent once per document. Ignored for a document that is no
  // longer the view's.
  void DocumentPainted(const std::string& url);
  // Backend use: a called page function failed.
  void ScriptFailed(const std::string& function);
  // Backend use: the page called window.external. Ignored unless the view
  // shows a res: document and the method is in the table; otherwise queued
  // for the program-wide handler.
  void ExternalCallFromPage(ExternalCall call);

 private:
  std::string url_;
  std::string document_url_;
  bool document_ready_ = false;
  bool document_painted_ = false;
  std::set<std::string> functions_;
  std::set<std::string> reported_failures_;
  // Calls made while the document loads, in call order.
  struct KeptCall {
    std::string name;
    std::vector<std::string> args;
  };
  std::vector<KeptCall> kept_calls_;
  // Counts Navigate calls, so that a document change during the kept calls
  // is seen.
  std::uint64_t navigations_ = 0;
};

}  // namespace platform::ui
