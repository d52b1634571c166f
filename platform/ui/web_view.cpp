/*
 * Builds and parses res: URLs, holds the program-wide page settings, and carries calls both ways
 * between a page and the program. Navigate resets the view's state and hands the URL to the peer;
 * the backend later reports through DocumentLoaded, which replays the calls kept meanwhile and
 * then notifies the parent. Calls from the page are checked against the configured method names
 * and posted to the view's queue. Since handlers may close the view or navigate again, code that
 * continues after them looks the view up by its handle first.
 */
#include "platform/ui/web_view.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/ui/backend.h"
#include "platform/ui/key_state.h"
#include "platform/ui/message_queue.h"

namespace platform::ui {
namespace {

// Built at first use, so it does not depend on the order in which other files' static objects are
// initialised.
PageHostConfig& Config() {
  static PageHostConfig config;
  return config;
}

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Works byte by byte, so a multi-byte character becomes several escapes: a space (0x20) gives %20,
// and '/' gives %2F unless keep_slash is set.
std::string PercentEncode(const std::string& text, bool keep_slash) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a negative char shifted right would index outside kHex.
  for (unsigned char c : text) {
    if (Unreserved(c) || (keep_slash && c == '/')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Fails on a '%' without two hex digits after it, leaving in `out` what was decoded so far. For
// %2F the digits 2 and 15 give 2 * 16 + 15 = 47, which is '/'.
bool PercentDecode(const std::string& text, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) return false;
    *out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

}  // namespace

void SetPageHostConfig(PageHostConfig config) { Config() = std::move(config); }
const PageHostConfig& CurrentPageHostConfig() { return Config(); }

void StartWebProcess() {
  if (IsUiThread() && IsUiStarted()) CurrentBackend().StartWebProcess();
}

std::string ProgramPath() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return "";
  // readlink writes no terminating zero, so the length it returned sets the end of the string.
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string BuildResUrl(const std::string& program_path, const std::string& page) {
  if (program_path.empty()) return "";
  return "res://" + PercentEncode(program_path, false) + "/" + PercentEncode(page, true);
}

bool IsResUrl(const std::string& url) {
  return url.size() >= 4 && (url.compare(0, 4, "res:") == 0 || url.compare(0, 4, "RES:") == 0);
}

bool ParseResUrl(const std::string& url, std::string* program_path, std::string* resource) {
  if (!IsResUrl(url) || url.compare(4, 2, "//") != 0) return false;
  std::string rest = url.substr(6);
  // Query and fragment do not name a resource.
  rest = rest.substr(0, rest.find_first_of("?#"));
  const std::size_t slash = rest.find('/');
  if (slash == std::string::npos) return false;
  // Split before decoding, since a decoded %2F would look like the separator. Later slashes stay
  // in the resource name.
  return PercentDecode(rest.substr(0, slash), program_path) &&
         PercentDecode(rest.substr(slash + 1), resource);
}

WebView::WebView(int id) : Control(ControlKind::kWebView, id) {}

bool WebView::Navigate(const std::string& url) {
  if (!exists()) return false;
  url_ = url;
  // The old document's state goes before the peer is told, so a load the peer reported at once
  // would not be wiped.
  document_ready_ = false;
  document_painted_ = false;
  functions_.clear();
  reported_failures_.clear();
  kept_calls_.clear();
  ++navigations_;
  if (auto* view_peer = dynamic_cast<WebViewPeer*>(peer())) view_peer->Navigate(url);
  return true;
}

bool WebView::HasPageFunction(const std::string& name) const {
  return document_ready_ && functions_.count(name) != 0;
}

bool WebView::CallPageFunction(const std::string& name, const std::vector<std::string>& args) {
  // Needs a URL as well as an unready document: before the first Navigate there is no load that
  // would ever make the kept call.
  if (!document_ready_ && !url_.empty() && exists()) {
    kept_calls_.push_back(KeptCall{name, args});
    return true;
  }
  if (!HasPageFunction(name)) return false;
  if (auto* view_peer = dynamic_cast<WebViewPeer*>(peer())) view_peer->CallFunction(name, args);
  return true;
}

bool WebView::FiltersKey(int vk) {
  if (vk == kVkF5 || vk == kVkEscape) return true;
  if (!IsKeyDown(kVkControl)) return false;
  return vk == 'O' || vk == 'P' || vk == 'N' || vk == 'F';
}

void WebView::DocumentLoaded(const std::string& url, std::set<std::string> functions) {
  url_ = url;
  document_url_ = url;
  // Must be set before the kept calls are replayed, or CallPageFunction would keep them again.
  document_ready_ = true;
  functions_ = std::move(functions);
  reported_failures_.clear();
  // Before the parent hears of the document: what it calls from its
  // DocumentComplete is newer than the kept calls and must land after them.
  // A kept call may run a nested loop (a script error's box) in which the
  // view goes away or navigates again; the calls are taken first, and the
  // rest dropped when either happened.
  std::vector<KeptCall> kept = std::move(kept_calls_);
  kept_calls_.clear();
  const Hwnd self = hwnd();
  const std::uint64_t navigation = navigations_;
  for (const KeptCall& call : kept) {
    // The handle is tested first, because navigations_ may only be read while this object still
    // exists. Handles are not reused, so a new view at the same address cannot pass for this one.
    if (FromHandle(self) != this || navigations_ != navigation) return;
    CallPageFunction(call.name, call.args);
  }
  // The last kept call may have closed the view after the loop's own test.
  if (FromHandle(self) != this) return;
  WebViewNotify record;
  record.url = url;
  NotifyParentRecord(&record.header, kWvnDocumentComplete);
}

void WebView::DocumentPainted(const std::string& url) {
  // The URL test drops a late report about a document the view has already left.
  if (!document_ready_ || document_painted_ || url != url_) return;
  document_painted_ = true;
  WebViewNotify record;
  record.url = url;
  NotifyParentRecord(&record.header, kWvnDocumentPainted);
}

void WebView::ScriptFailed(const std::string& function) {
  // insert says whether the name is new; the set is emptied by Navigate and by each load, so a
  // function can be reported again for the next document.
  if (!reported_failures_.insert(function).second) return;
  WebViewNotify record;
  // Not url_, which already names the next document once Navigate has been called.
  record.url = document_url_;
  record.function = function;
  NotifyParentRecord(&record.header, kWvnScriptError);
}

void WebView::ExternalCallFromPage(ExternalCall call) {
  if (!IsResUrl(url_)) return;
  const auto& methods = CurrentPageHostConfig().external_methods;
  if (std::find(methods.begin(), methods.end(), call.method) == methods.end()) return;
  // Handled in the view's turn of the queue, never inside the backend's
  // callback, so a handler may run modal loops and the view may go away.
  const Hwnd self = hwnd();
  // Captures the handle and not the view, which may be destroyed before the task runs; FromHandle
  // then finds nothing and the call is dropped.
  PostTask(self, [self, call = std::move(call)] {
    auto* view = dynamic_cast<WebView*>(FromHandle(self));
    const auto& handler = CurrentPageHostConfig().on_external_call;
    if (view != nullptr && handler) handler(*view, call);
  });
}

}  // namespace platform::ui
