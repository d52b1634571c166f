// The program's side of the bridge to its HTML pages: load a dialog's page,
// take the page's script, bind page functions by name and call them with
// string arguments. Every HTML dialog uses them in the same pattern:
// LoadPage in OnInitDialog; GetPageScript and GetPageFunctionId at the first
// DocumentComplete; CallPageFunction afterwards. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/framework/bool.h"
#include "console/framework/page_call_failure.h"
#include "platform/sync/critical_section.h"
#include "platform/ui/ui_types.h"

class CDialog;
class CExplorer1;

using CStringArray = std::vector<std::string>;
using DISPID = int;

// The script of one loaded page; "null" (no page bound) when view is 0.
struct PageScript {
  platform::ui::Hwnd view = platform::ui::kNoWindow;
  explicit operator bool() const { return view != platform::ui::kNoWindow; }
};

// Held for the whole of each CallPageFunction, program-wide; recursive, so a
// page call made from inside a message box of another one enters again.
extern platform::CriticalSection g_csPageCall;

// Loads `page` ("\AboutWindow.html": backslashes are dropped) from the
// program's resources into `browser`, which is first moved over the whole
// client area of `dialog`. The page arrives later (OnDocumentComplete).
// FALSE when the browser has no window or the page's URL cannot be built.
BOOL LoadPage(CDialog* dialog, CExplorer1* browser, const std::string& page);

// The script of the browser's loaded document; FALSE when none has loaded.
BOOL GetPageScript(PageScript* script, CExplorer1& browser);

// The identifier of page function `name`. When the page does not define it,
// the failure box is shown and FALSE returned (*id is 0).
BOOL GetPageFunctionId(const PageScript& script, const std::string& name, DISPID* id);

// Calls the page function `id` with `arguments` (the first is the page
// function's first parameter), under g_csPageCall. A null script does
// nothing and answers TRUE. An unknown identifier or a page that is gone
// shows the failure box (ReportPageCallFailure) and answers FALSE. A failure
// inside the page function is reported later, once per function and page,
// with the same box.
BOOL CallPageFunction(const PageScript& script, const CStringArray& arguments, DISPID id);

// For a dialog whose page is still on its way (not bound yet): the browser
// keeps the call of page function `name` and makes it, after the calls kept
// before it, once the page has loaded and before the dialog's
// DocumentComplete. Dropped without a box when the loaded page lacks `name`
// or the browser loads another page first. FALSE, and nothing kept, when the
// browser has no page on its way (none asked for, or already loaded).
BOOL KeepPageCall(CExplorer1& browser, const std::string& name, const CStringArray& arguments);

// Opens help topic `topic` ("Zone.html") through the opener that the main
// dialog installs; nothing while none is installed.
void ShowPageHelp(const std::string& topic);
// Installs the help opener (an empty function removes it).
void SetPageHelpOpener(std::function<void(const std::string& topic)> opener);
