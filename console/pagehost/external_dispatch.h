// CExternalDispatch: the one program-wide window.external object of the
// console's pages. It knows the fixed table of method names and identifiers
// (ExternalMethodNames), turns a page's call into the arguments its handler
// expects, and routes it by the calling view: to the handler that the
// dialog owning the view registered for that identifier, else to the main
// dialog's. Handlers are attached by the modules that build their targets;
// a call to a target not registered does nothing. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/web_view.h"
#include "platform/ui/window.h"

// One row of the method table.
struct ExternalMethod {
  int id;
  const char* name;
  int arg_count;  // strings the handler receives (missing ones are "")
};

// The full table, in identifier order. 85 methods; identifiers 67, 68 and
// 73 are not given out.
const std::vector<ExternalMethod>& ExternalMethodNames();

// What a handler receives: the page's arguments as strings, in the page's
// order, padded with "" to the table's count; for identifiers 2 and 3 the
// low 16 bits of the numeric argument.
struct ExternalArgs {
  std::vector<std::string> strings;
  std::uint16_t number = 0;
};
using ExternalHandler = std::function<void(const ExternalArgs&)>;

class CExternalDispatch {
 public:
  CExternalDispatch() = default;
  CExternalDispatch(const CExternalDispatch&) = delete;
  CExternalDispatch& operator=(const CExternalDispatch&) = delete;
  ~CExternalDispatch();

  // Makes this object the window.external of every page (and the page
  // message-box caption the product's). The application does this once at
  // start-up.
  void Install();

  // The main dialog: calls are ignored while it has no window, and its
  // handlers answer calls that the view's own dialog does not handle.
  void SetMainDialog(platform::ui::Window* main_dialog) { main_ = main_dialog; }

  // Attaches `handler` for identifier `id` on `owner` (the dialog that shows
  // the calling pages, or the main dialog). Replaces an earlier one.
  void Register(platform::ui::Window* owner, int id, ExternalHandler handler);
  // Drops every handler of `owner` (call before the owner is destroyed).
  void Unregister(platform::ui::Window* owner);

  // The identifier of `name` (compared case-sensitively as a whole), or -1
  // (DISPID_UNKNOWN).
  static int GetIDOfName(const std::string& name);

  // A page's call from `view`: converted and routed as described above.
  void Invoke(platform::ui::WebView& view, const platform::ui::ExternalCall& call);

 private:
  using Key = std::pair<platform::ui::Window*, int>;
  std::map<Key, ExternalHandler> handlers_;
  // Targets whose handler for an identifier is running; a call for the same
  // pair meanwhile (a double click while its editor runs modally) is dropped.
  std::set<Key> running_;
  platform::ui::Window* main_ = nullptr;
};

// The application's object (null before start-up).
CExternalDispatch* TheExternalDispatch();
