// Test hooks of the GTK backend, for the `ui` tests that run real pages
// under Xvfb. Only programs linked with platform_ui_gtk may use them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/classic_controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"

namespace platform::ui::gtk {

// Runs `script` in the page of `view` as the page's own script would (e.g.
// to click an element). Fire and forget.
void RunPageScriptForTest(WebView& view, const std::string& script);
// How often the view has seen its web process end.
int WebProcessEndsForTest(WebView& view);
// Receives the web-site URLs that pages would open in the desktop browser,
// instead of the browser (an empty function restores it); its answer says
// whether a browser was started.
void SetOutsideUrlOpenerForTest(std::function<bool(const std::string&)> opener);
// Opens `url` as a user's click on a page's link to it does in `view`.
void OpenOutsideUrlForTest(WebView& view, const std::string& url);
// From now on counts the draws of the page of `view` that reach WebKit: in
// `*before_load` those before the view's document has finished loading, in
// `*all` every one.
void CountPageDrawsForTest(WebView& view, int* before_load, int* all);
// Records in `sizes` the size of every allocation the view's widget gets
// from now on (the vector must outlive the view).
void RecordViewAllocationsForTest(WebView& view, std::vector<Size>* sizes);
// True when something can be dropped into the page of `view`.
bool AcceptsDropsForTest(WebView& view);
// Gives `view` the keyboard focus.
void FocusForTest(WebView& view);
// Delivers a press and release of virtual key `vk` (letters, F1-F12, Esc,
// Enter, arrows, Home, End, Page Up/Down) to the top-level window, as the keyboard would; true when the
// program consumed the press.
bool SendKeyForTest(Window& top_level, int vk, bool ctrl);

// The text a static, button, check box or radio button shows, without its
// mnemonic mark, or a single-line edit's text on the screen; empty for
// other controls.
std::string ShownTextForTest(Control& control);
// The items a combo box's list shows, in order, and how many rows were
// ever appended to that list since the control was made.
std::vector<std::string> ShownComboItemsForTest(ComboBox& combo);
int ComboRowsAppendedForTest(ComboBox& combo);
// A click on the up (or down) arrow of an up-down control.
void ClickSpinArrowForTest(Spin& spin, bool up);

// A press of the left (or right) mouse button on `row` of `list`, as the
// mouse would deliver it, with shift held when `shift`; the list must be
// shown and the row in view.
void ClickListRowForTest(ListView& list, int row, bool right, bool shift = false);
// A left click on `row` of `list` made by the display server (XTest) at
// the row's place on the screen, so that the toolkit decides which widget
// takes it, as for the mouse; false when the list is not on the screen or
// the display is not X11. The click arrives in the loop's later turns.
bool ClickListRowOnScreenForTest(ListView& list, int row);
// A click (or a double click) on the header of `column`.
void ClickListHeaderForTest(ListView& list, int column, bool twice);
// The first row the list shows at its top edge (-1 when none).
// The text an accessibility tool reads for the list's cell at `row`,
// `column` (a marker in angle brackets when there is none).
std::string ListCellAccessibleTextForTest(ListView& list, int row, int column);
int ListTopRowForTest(ListView& list);
// The width the rows of `list` are shown in, as laid out, and how far they
// can be scrolled sideways in it (0 when they fit).
int ListViewWidthForTest(ListView& list);
// The tooltip the list shows with the pointer over the middle of the cell
// at `row`/`column` as drawn (empty for none), found as a hover finds it.
std::string ListCellTooltipForTest(ListView& list, int row, int column);
// The tooltip of the header of `column` (empty for none).
std::string ListHeaderTooltipForTest(ListView& list, int column);
int ListSidewaysScrollForTest(ListView& list);
// The rows the list shows as selected, in order.
std::vector<int> ShownSelectedRowsForTest(ListView& list);

// Runs the loop until the shown top-level window has laid out and painted
// one frame on the screen: what showing its current state costs.
void PaintForTest(Window& top_level);
// True once the top-level window has drawn its client area on the screen
// (its first frame since it was made).
bool WindowDrawnForTest(Window& top_level);

// While a popup menu is shown: chooses the item with command `id` (0
// closes the menu without a choice); false when no menu is shown or it
// has no such enabled item.
bool ChooseShownMenuItemForTest(int id);
bool MenuShownForTest();
// A quick click (press and release) on item `position` of the window's
// menu bar, sent through the display server; false without such an item.
bool ClickMenuBarItemForTest(Window& top_level, int position);

// While a message box is shown: answers it with button `id` (kIdYes,
// kIdNo, kIdOk, kIdCancel); false when none is shown.
bool MessageBoxShownForTest();
bool AnswerMessageBoxForTest(int id);
// The shown message box's icon name ("" for none) and its button labels
// from left to right as laid out on the screen (none before the box is
// laid out).
std::string MessageBoxIconForTest();
// The shown message box's text ("" when none is shown).
std::string MessageBoxTextForTest();
std::vector<std::string> MessageBoxButtonsForTest();
// While a file dialog is shown: closes it as its Cancel button would;
// false when none is shown.
bool CancelFileDialogForTest();
// The folder the shown file dialog shows (host path); empty when none is
// shown or it shows no folder (its recent files).
std::string FileDialogFolderForTest();

// True when the shown window tells the window manager it is a dialog that
// offers no minimise or maximise box; the same for the shown message box.
bool IsDialogWindowForTest(Window& top_level);
bool MessageBoxIsDialogForTest();

// The bytes the res: scheme answers for `url`, as a page would get them;
// nullopt when it answers with an error.
std::optional<std::vector<std::uint8_t>> ResUrlBytesForTest(const std::string& url);

// Sets the desktop's theme by name, as a settings daemon does when the user
// picks another one; the name set before.
std::string SetThemeForTest(const std::string& name);

// Makes this program own (or give up) the X selection by which a
// notification area announces itself, as a panel would.
void ClaimNotificationAreaForTest(bool claim);
// The newest icon shown over the XEmbed tray: whether a notification area
// has docked it, and whether it has an image to show there.
bool NewestTrayIconDockedForTest();
bool NewestTrayIconHasImageForTest();
// A click (or a double click) of mouse `button` (1 left, 3 right) made by
// the display server (XTest) on the newest docked icon; false when it is
// not docked on an X11 display. The click arrives in the loop's later turns.
bool ClickNewestTrayIconOnScreenForTest(int button, bool twice);

// The sizes of the icon drawings the window publishes to the window
// manager (_NET_WM_ICON on X11), in order; empty when it has none or is not
// realized.
std::vector<Size> WindowIconSizesForTest(Window& top_level);

// Collects the warnings and critical messages that the toolkit and the
// libraries below it log while the watch lives ("domain: text"); they are
// still logged as before. One watch at a time.
class ToolkitLogWatchForTest {
 public:
  ToolkitLogWatchForTest();
  ~ToolkitLogWatchForTest();
  ToolkitLogWatchForTest(const ToolkitLogWatchForTest&) = delete;
  ToolkitLogWatchForTest& operator=(const ToolkitLogWatchForTest&) = delete;
  std::vector<std::string> messages() const;

 private:
  std::vector<std::string> messages_;
};

// True while another window's modal run keeps the mouse and keyboard from
// the top-level window `top_level` (its clicks, keys and close box go to
// the modal window instead).
bool InputBlockedForTest(Window& top_level);

// The pixels of a top-level window's client area as the window holds them.
struct Snapshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3, rows top to bottom
  // The colour at (x, y) as 0xRRGGBB.
  std::uint32_t At(int x, int y) const;
};
// Waits until everything pending is drawn, then takes the pixels; empty when
// the window is not shown. `png_path`, when given, also receives the image.
Snapshot SnapshotForTest(Window& top_level, const std::string& png_path = "");
// The same area as the screen shows it: read from the root window at the
// window's place, so it differs from SnapshotForTest when the window's
// drawing does not reach the screen (or another window covers it).
Snapshot ScreenSnapshotForTest(Window& top_level, const std::string& png_path = "");
// Whether the toolkit makes (and realizes) an OpenGL context on the display.
bool GlContextAvailableForTest();

}  // namespace platform::ui::gtk
