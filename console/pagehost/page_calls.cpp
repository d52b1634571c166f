/*
 * Carries calls from the program into its HTML pages, with one list of function names and one lock
 * shared by all pages. LoadPage starts the loading, GetPageScript gives a script once the document
 * is ready, GetPageFunctionId trades a name for an id, and CallPageFunction turns the id back into
 * the name. KeepPageCall covers the time before the document is ready and works by name, without
 * an id.
 */
#include "console/pagehost/page_calls.h"

#include <mutex>

#include "console/framework/dialog.h"
#include "console/pagehost/browser_options.h"
#include "console/pagehost/explorer.h"
#include "platform/ui/web_view.h"

platform::CriticalSection g_csPageCall;

namespace {

// Identifiers given out by GetPageFunctionId: index + 1 into this list of
// names, so the same name has the same identifier in every page.
std::vector<std::string>& FunctionNames() {
  static std::vector<std::string> names;
  return names;
}

DISPID IdOfName(const std::string& name) {
  // Names are only appended, so an id stays good once given. The first name gets 1, which leaves 0
  // to mean that no function was found.
  auto& names = FunctionNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<DISPID>(i + 1);
  }
  names.push_back(name);
  return static_cast<DISPID>(names.size());
}

platform::ui::WebView* ViewOf(const PageScript& script) {
  return dynamic_cast<platform::ui::WebView*>(platform::ui::FromHandle(script.view));
}

}  // namespace

BOOL LoadPage(CDialog* dialog, CExplorer1* browser, const std::string& page) {
  if (dialog == nullptr || browser == nullptr || browser->view() == nullptr) return FALSE;
  platform::ui::WebView* view = browser->view();
  view->Move(platform::ui::Rect{0, 0, dialog->rect().width(), dialog->rect().height()});
  std::string name;
  for (char c : page) {
    if (c != '\\') name += c;
  }
  const std::string url = platform::ui::BuildResUrl(platform::ui::ProgramPath(), name);
  if (url.empty()) return FALSE;
  // Done before Navigate so that the values are in place when the page starts to load.
  WriteBrowserOptions();
  return browser->Navigate(url) ? TRUE : FALSE;
}

BOOL GetPageScript(PageScript* script, CExplorer1& browser) {
  platform::ui::WebView* view = browser.view();
  if (script == nullptr || view == nullptr || !view->document_ready()) return FALSE;
  script->view = view->hwnd();
  return TRUE;
}

BOOL GetPageFunctionId(const PageScript& script, const std::string& name, DISPID* id) {
  *id = 0;
  platform::ui::WebView* view = ViewOf(script);
  // Asked before IdOfName, so a name that the page lacks is not added to the list by this call.
  if (view == nullptr || !view->HasPageFunction(name)) {
    ReportPageCallFailure();
    return FALSE;
  }
  *id = IdOfName(name);
  return TRUE;
}

BOOL CallPageFunction(const PageScript& script, const CStringArray& arguments, DISPID id) {
  std::lock_guard lock(g_csPageCall);
  if (!script) return TRUE;
  platform::ui::WebView* view = ViewOf(script);
  const auto& names = FunctionNames();
  // With three names in the list, ids 1 to 3 are known. The test must stand before the call below,
  // which indexes names with id - 1.
  const bool known = id >= 1 && static_cast<std::size_t>(id) <= names.size();
  if (view == nullptr || !known ||
      !view->CallPageFunction(names[static_cast<std::size_t>(id) - 1], arguments)) {
    // Shown while the lock is held, as every failure of a page call is.
    ReportPageCallFailure();
    return FALSE;
  }
  return TRUE;
}

BOOL KeepPageCall(CExplorer1& browser, const std::string& name, const CStringArray& arguments) {
  platform::ui::WebView* view = browser.view();
  // The opposite of GetPageScript's condition: once the document is ready, calls belong to
  // CallPageFunction. An empty address means that no page was asked for.
  if (view == nullptr || view->document_ready() || view->url().empty()) return FALSE;
  return view->CallPageFunction(name, arguments) ? TRUE : FALSE;
}

namespace {

std::function<void(const std::string&)>& HelpOpener() {
  static std::function<void(const std::string&)> opener;
  return opener;
}

}  // namespace

void ShowPageHelp(const std::string& topic) {
  // Calling an empty std::function would throw, so the opener is tested first.
  if (HelpOpener()) HelpOpener()(topic);
}

void SetPageHelpOpener(std::function<void(const std::string& topic)> opener) {
  HelpOpener() = std::move(opener);
}
