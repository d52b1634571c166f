// The GTK peer of the web view: a WebKitGTK view that shows res: pages,
// learns the page's functions when a document has loaded, calls them with
// arguments as script values, and carries window.external calls back.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/ui/gtk/gtk_internal.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_box.h"
#include "platform/ui/web_view.h"

namespace platform::ui::gtk {
namespace {

constexpr char kHandlerName[] = "rlxExternal";

// What a page may load: only the program's own resources. Scripts also
// inline; no connections (fetch, XHR, WebSockets), no objects, no form
// submissions; frames only from res:.
constexpr char kContentPolicy[] =
    "default-src res:; script-src res: 'unsafe-inline'; style-src res: 'unsafe-inline'; "
    "connect-src 'none'; frame-src res:; object-src 'none'; form-action 'none'";

// The most one window.external call may carry (its method name and
// arguments); larger calls are dropped.
constexpr std::size_t kMaxExternalCallBytes = 1024 * 1024;

// After its web process ended, a view loads its page anew at most this many
// times within kReloadWindowMs; a process that keeps ending is reported
// instead of being restarted for ever.
constexpr std::size_t kMaxReloads = 3;
constexpr std::uint64_t kReloadWindowMs = 60 * 1000;

// Pages never show scroll bars, as in a dialog.
constexpr char kPageCss[] = "::-webkit-scrollbar { display: none; }";

// Lists the page's own global functions (declared by its scripts).
constexpr char kListFunctions[] =
    "Object.keys(window).filter(function (k) {"
    "  try {"
    "    var f = window[k];"
    "    return typeof f === 'function' && !/\\[native "
    "code\\]\\s*}$/.test(Function.prototype.toString.call(f));"
    "  } catch (e) { return false; }"
    "}).join('\\n')";

// Calls a page function with its arguments as values: they travel as one
// JSON text that the page parses as data, so nothing of them becomes script.
constexpr char kCallFunction[] =
    "const f = window[name];"
    "if (typeof f !== 'function') throw new Error('no page function');"
    "f.apply(window, JSON.parse(args));"
    "return null;";

// Resolves after the page has produced two animation frames: the first
// frame's rendering has then been handed to the view. Animation frames run
// only while the view is shown, so this waits for the window to be shown.
// Answers the size the page was laid out at, "<width>x<height>": a view
// made hidden (a wizard's next page) runs its first frames at its size
// before it was shown, and only a frame at the view's own size shows it.
constexpr char kAfterFirstFrame[] =
    "await new Promise(function (resolve) {"
    "  requestAnimationFrame(function () { requestAnimationFrame(resolve); });"
    "});"
    "return innerWidth + 'x' + innerHeight;";

// How many times the wait for the first frame starts again when the page
// had not yet been laid out at the view's size; past it the page counts as
// rendered all the same.
constexpr int kMaxFrameWaits = 30;

// Texts handed to the page must be valid UTF-8; bad bytes become U+FFFD.
std::string ValidUtf8(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

// A JSON (and script) string literal of `text`.
std::string JsString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == '<') {
      char buffer[8];
      g_snprintf(buffer, sizeof(buffer), "\\u%04x", static_cast<unsigned char>(c));
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Defines window.external in res: documents only: one function per method of
// the program's table, posting the method name and its arguments, each
// tagged as number ('n') or text ('s').
std::string ExternalScript() {
  std::string names = "[";
  for (const std::string& name : CurrentPageHostConfig().external_methods) {
    if (names.size() > 1) names += ",";
    names += JsString(ValidUtf8(name));
  }
  names += "]";
  return "(function () {"
         "  if (location.protocol !== 'res:') return;"
         "  var post = window.webkit.messageHandlers." +
         std::string(kHandlerName) +
         ";"
         "  var external = {};"
         "  " +
         names +
         ".forEach(function (name) {"
         "    external[name] = function () {"
         "      var message = [name];"
         "      for (var i = 0; i < arguments.length; ++i) {"
         "        var a = arguments[i];"
         "        if (typeof a === 'number') message.push('n', String(a));"
         "        else message.push('s', a === undefined || a === null ? '' : String(a));"
         "      }"
         "      post.postMessage(message);"
         "    };"
         "  });"
         "  Object.freeze(external);"
         "  Object.defineProperty(window, 'external', {value: external, writable: false, configurable: "
         "false});"
         "})();";
}

bool IsWebSite(const std::string& uri) {
  return uri.starts_with("http:") || uri.starts_with("https:") || uri.starts_with("mailto:");
}

// A res: URL that names this program's resources.
bool IsOwnResUrl(const std::string& uri) {
  std::string program;
  std::string resource;
  return ParseResUrl(uri, &program, &resource) && program == ProgramPath();
}

// The live web views: a new view is made related to one of them, so all
// share one web process.
std::vector<GtkWidget*>& LiveViews() {
  static std::vector<GtkWidget*> views;
  return views;
}

// The settings of a new view, set before its first page: no windows opened
// by script, no inspector, no swipe navigation, and pages drawn by the CPU.
// The pages are dialogs without animation or 3D; accelerated compositing
// would add a GL compositor with its painting threads to the web process
// (on a desktop without a GPU driver, one on software GL): about half a
// second of CPU before the first paint and some 100 MB, for nothing the
// pages show. Drawn without it, they look the same.
WebKitSettings* NewViewSettings() {
  return webkit_settings_new_with_settings(
      "javascript-can-open-windows-automatically", FALSE, "enable-developer-extras", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "hardware-acceleration-policy",
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
}

GtkWidget* NewWebView(WebKitUserContentManager* content) {
  WebKitSettings* settings = NewViewSettings();
  GtkWidget* view =
      !LiveViews().empty()
          ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", LiveViews().front(), "settings",
                                    settings, "user-content-manager", content,
                                    "default-content-security-policy", kContentPolicy, nullptr))
          : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ProgramWebContext(), "settings",
                                    settings, "user-content-manager", content,
                                    "default-content-security-policy", kContentPolicy, nullptr));
  g_object_unref(settings);
  return view;
}

std::function<bool(const std::string&)>& OutsideUrlOpenerForTest() {
  static std::function<bool(const std::string&)> opener;
  return opener;
}

// Opens the web site `uri` in the desktop's browser. When none can be
// started (no browser installed, no handler for web addresses) the user is
// told so in a message box over the page's window, instead of the click
// doing nothing.
void OpenInDesktopBrowser(GtkWidget* from, Hwnd owner, const std::string& uri) {
  GtkWidget* top = gtk_widget_get_toplevel(from);
  GtkWindow* window = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  std::string problem;
  if (OutsideUrlOpenerForTest()) {
    if (!OutsideUrlOpenerForTest()(uri)) problem = "no program is set to open web addresses";
  } else {
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(window, uri.c_str(), GDK_CURRENT_TIME, &error)) {
      problem = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    }
    if (error != nullptr) g_error_free(error);
  }
  if (problem.empty()) return;
  MessageBox(owner,
             "No web browser could be started to open " + uri + " (" + problem +
                 "). Install a web browser, or open the address in one yourself.",
             "Web Browser", kMbOk | kMbIconWarning);
}

// A test's count of the draws that reached WebKit (CountPageDrawsForTest),
// kept on the view's widget under kDrawWatchKey.
constexpr char kDrawWatchKey[] = "rlx-test-draw-watch";
struct DrawWatch {
  int* before_load;
  int* all;
  bool loaded = false;
};

class WebViewPeerGtk : public WebViewPeer {
 public:
  // The window the view lies in, the owner of the boxes it shows.
  Hwnd OwnerWindow() const { return view_.parent() != nullptr ? view_.parent()->hwnd() : kNoWindow; }

  explicit WebViewPeerGtk(WebView& view) : view_(view) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, kHandlerName);
    g_signal_connect(content, (std::string("script-message-received::") + kHandlerName).c_str(),
                     G_CALLBACK(OnScriptMessage), this);
    WebKitUserScript* script =
        webkit_user_script_new(ExternalScript().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(kPageCss, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                              WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
    content_ = content;

    widget_ = NewWebView(content);
    g_object_ref_sink(widget_);
    LiveViews().push_back(widget_);
    // Nothing is dropped into a page: no files, no text.
    gtk_drag_dest_unset(widget_);
    g_object_set_data(G_OBJECT(widget_), "rlx-web-view", this);

    g_signal_connect(widget_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(widget_, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(widget_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
    g_signal_connect(widget_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(widget_, "context-menu", G_CALLBACK(OnContextMenu), this);
    g_signal_connect(widget_, "script-dialog", G_CALLBACK(OnScriptDialog), this);
    g_signal_connect(widget_, "create", G_CALLBACK(OnCreate), this);
    g_signal_connect(widget_, "mouse-target-changed", G_CALLBACK(OnMouseTarget), this);
    g_signal_connect(widget_, "button-release-event", G_CALLBACK(OnButtonRelease), this);
    g_signal_connect(widget_, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
    PlaceOnParent(view_, widget_);
    SizeToRect();
    Update(Change::kVisible);
    Update(Change::kEnabled);
  }

  ~WebViewPeerGtk() override {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_signal_handlers_disconnect_by_data(widget_, this);
    g_object_set_data(G_OBJECT(widget_), "rlx-web-view", nullptr);
    std::erase(LiveViews(), widget_);
    // Answers still on their way find the view gone through its handle.
    gtk_widget_destroy(widget_);
    g_object_unref(widget_);
    g_object_unref(content_);
  }

  void Update(Change change) override {
    switch (change) {
      case Change::kVisible:
        if (view_.visible()) {
          gtk_widget_show(widget_);
        } else {
          gtk_widget_hide(widget_);
        }
        break;
      case Change::kEnabled:
        gtk_widget_set_sensitive(widget_, view_.enabled());
        break;
      case Change::kRect:
        SizeToRect();
        gtk_widget_queue_resize(widget_);
        break;
      default:
        break;
    }
  }

  void Navigate(const std::string& url) override {
    program_navigation_ = url;
    if (!page_rendered_) holding_draws_ = true;
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(widget_), url.c_str());
  }

  void CallFunction(const std::string& name, const std::vector<std::string>& args) override {
    // Script run for the program counts as a user gesture in the page: no
    // earlier click or key may lend it one.
    ForgetActivation();
    std::string json = "[";
    for (const std::string& arg : args) {
      if (json.size() > 1) json += ",";
      json += JsString(ValidUtf8(arg));
    }
    json += "]";
    GVariantBuilder dict;
    g_variant_builder_init(&dict, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&dict, "{sv}", "name", g_variant_new_string(ValidUtf8(name).c_str()));
    g_variant_builder_add(&dict, "{sv}", "args", g_variant_new_string(json.c_str()));
    auto* pending = new PendingCall{view_.hwnd(), name, process_ends_};
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(widget_), kCallFunction, -1,
                                                   g_variant_builder_end(&dict), nullptr, nullptr, nullptr,
                                                   OnCallDone, pending);
  }

  GtkWidget* widget() const { return widget_; }
  int process_ends() const { return process_ends_; }

  // The view asks for exactly its rectangle. A layer of an embedded dialog
  // (a wizard's page) first gives each child the size it asks for, then
  // its rectangle: a view asking for less got a 1 x 1 allocation before
  // its own at every layout, and WebKit, seeing its size change, dropped
  // its rendering and drew the page blank until the web process had
  // rendered it again (the page left on the screen went blank as the
  // next one appeared).
  void SizeToRect() {
    gtk_widget_set_size_request(widget_, std::max(view_.rect().width(), 1),
                                std::max(view_.rect().height(), 1));
  }

 private:
  struct PendingCall {
    Hwnd view;
    std::string function;
    int process_ends = 0;  // the view's count when the call was made
  };

  static WebView* ViewOf(Hwnd hwnd) { return dynamic_cast<WebView*>(FromHandle(hwnd)); }

  static void OnCallDone(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error == nullptr) return;
    g_error_free(error);
    // A call cut off because the page's web process ended is no failure of
    // the page: the view loads it anew and its owner fills it again. WebKit
    // fails the call before it tells of the end, so the check waits for the
    // loop's next idle turn.
    g_idle_add(
        [](gpointer failed) -> gboolean {
          std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(failed));
          WebView* view = ViewOf(call->view);
          if (view == nullptr) return G_SOURCE_REMOVE;
          auto* peer = dynamic_cast<WebViewPeerGtk*>(view->peer());
          if (peer != nullptr && peer->process_ends_ != call->process_ends) return G_SOURCE_REMOVE;
          view->ScriptFailed(call->function);
          return G_SOURCE_REMOVE;
        },
        pending.release());
  }

  static void OnLoadChanged(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* self = static_cast<WebViewPeerGtk*>(data);
    const gchar* uri = webkit_web_view_get_uri(web_view);
    auto* pending = new PendingCall{self->view_.hwnd(), uri != nullptr ? uri : ""};
    webkit_web_view_evaluate_javascript(web_view, kListFunctions, -1, nullptr, nullptr, nullptr,
                                        OnFunctionsListed, pending);
  }

  // A page of the program that cannot be loaded is reported; the view then
  // shows WebKit's error page, and the owner hears of that document as of
  // any other. Loads the program replaced (cancelled) or refused
  // (OnDecidePolicy) are not failures.
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
      return FALSE;
    }
    std::fprintf(stderr, "page host: %s failed to load: %s\n", uri != nullptr ? uri : "(no address)",
                 error != nullptr && error->message != nullptr ? error->message : "unknown error");
    return FALSE;
  }

  // The web process that all views share has ended (crashed, or was killed,
  // e.g. for want of memory): the view shows nothing and its page functions
  // are gone. Each view loads its page anew, as a new navigation, so that
  // its owner binds the page again on its DocumentComplete. A process that
  // keeps ending is not restarted for ever: past kMaxReloads within
  // kReloadWindowMs the view stays as it is and says so once.
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer data) {
    auto* self = static_cast<WebViewPeerGtk*>(data);
    ++self->process_ends_;
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    const std::string url = self->view_.url();
    if (url.empty()) return;
    const char* why =
        reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit" : "ended";
    const std::uint64_t now = platform::TickCount64();
    std::deque<std::uint64_t>& reloads = self->reloads_;
    while (!reloads.empty() && now - reloads.front() >= kReloadWindowMs) reloads.pop_front();
    if (reloads.size() >= kMaxReloads) {
      if (!self->reload_limit_reported_) {
        self->reload_limit_reported_ = true;
        std::fprintf(
            stderr,
            "page host: the web process %s again; %s is not loaded again (%zu reloads within %llu s)\n", why,
            url.c_str(), kMaxReloads, static_cast<unsigned long long>(kReloadWindowMs / 1000));
      }
      return;
    }
    reloads.push_back(now);
    std::fprintf(stderr, "page host: the web process %s; loading %s again\n", why, url.c_str());
    self->ForgetActivation();
    self->hovered_link_.clear();
    self->view_.Navigate(url);
  }

  static void OnFunctionsListed(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    std::set<std::string> functions;
    if (value != nullptr) {
      if (jsc_value_is_string(value)) {
        gchar* text = jsc_value_to_string(value);
        std::string all = text;
        g_free(text);
        std::size_t start = 0;
        while (start < all.size()) {
          std::size_t end = all.find('\n', start);
          if (end == std::string::npos) end = all.size();
          if (end > start) functions.insert(all.substr(start, end - start));
          start = end + 1;
        }
      }
      g_object_unref(value);
    }
    if (error != nullptr) g_error_free(error);
    WebView* view = ViewOf(pending->view);
    if (view == nullptr) return;
    view->DocumentLoaded(pending->function, std::move(functions));
    // The document is complete; it counts as painted once the page has
    // rendered a frame and the view has drawn it on screen.
    view = ViewOf(pending->view);
    if (view == nullptr || view->url() != pending->function) return;
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(source), kAfterFirstFrame, -1, nullptr,
                                                   nullptr, nullptr, nullptr, OnFirstFrame, pending.release());
  }

  // Whether `laid_out` ("<width>x<height>" in CSS pixels, one to one with
  // the widget's, as pages are shown unzoomed) is the size of `view`.
  static bool LaidOutAtSizeOf(const std::string& laid_out, GObject* view) {
    int width = 0;
    int height = 0;
    if (std::sscanf(laid_out.c_str(), "%dx%d", &width, &height) != 2) return true;
    return std::abs(width - gtk_widget_get_allocated_width(GTK_WIDGET(view))) <= 1 &&
           std::abs(height - gtk_widget_get_allocated_height(GTK_WIDGET(view))) <= 1;
  }

  static void OnFirstFrame(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingCall*>(data);
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    std::string laid_out;
    if (value != nullptr) {
      if (jsc_value_is_string(value)) {
        gchar* text = jsc_value_to_string(value);
        laid_out = text;
        g_free(text);
      }
      g_object_unref(value);
    }
    // A page that navigated away meanwhile fails the call; DocumentPainted
    // ignores a URL that is no longer the view's.
    const bool failed = error != nullptr;
    if (error != nullptr) g_error_free(error);
    // A view that is gone (its widget being destroyed) draws nothing more.
    WebView* view = ViewOf(pending->view);
    if (view == nullptr) {
      delete pending;
      return;
    }
    // Frames at a size other than the view's: wait for the next ones.
    auto* peer = static_cast<WebViewPeerGtk*>(g_object_get_data(source, "rlx-web-view"));
    if (!failed && peer != nullptr && view->url() == pending->function &&
        !LaidOutAtSizeOf(laid_out, source) && ++peer->frame_waits_ < kMaxFrameWaits) {
      webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(source), kAfterFirstFrame, -1, nullptr,
                                                     nullptr, nullptr, nullptr, OnFirstFrame, pending);
      return;
    }
    // The page has been rendered: the view may draw it (see OnDraw).
    if (peer != nullptr) {
      peer->frame_waits_ = 0;
      peer->page_rendered_ = true;
      if (peer->holding_draws_) {
        peer->holding_draws_ = false;
        gtk_widget_queue_draw(peer->widget_);
      }
    }
    // The rendered frame reaches the screen with the view's next frame.
    gtk_widget_add_tick_callback(
        GTK_WIDGET(source),
        [](GtkWidget*, GdkFrameClock*, gpointer tick_data) -> gboolean {
          const auto* painted = static_cast<PendingCall*>(tick_data);
          if (WebView* shown = ViewOf(painted->view)) shown->DocumentPainted(painted->function);
          return G_SOURCE_REMOVE;
        },
        pending, [](gpointer tick_data) { delete static_cast<PendingCall*>(tick_data); });
  }

  // Navigation stays inside this program's res: resources (and the blank
  // page); a link to a web site opens in the desktop browser when the user
  // activated that link; everything else is refused. A URL the program
  // itself asked for (Navigate) is allowed once.
  static gboolean OnDecidePolicy(WebKitWebView* web_view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebViewPeerGtk*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    if (!new_window && uri == self->program_navigation_) {
      self->program_navigation_.clear();
      webkit_policy_decision_use(decision);
    } else if (!new_window && (IsOwnResUrl(uri) || uri == "about:blank")) {
      webkit_policy_decision_use(decision);
    } else {
      if (IsWebSite(uri) && self->UserActivated(action, uri)) {
        OpenInDesktopBrowser(GTK_WIDGET(web_view), self->OwnerWindow(), uri);
      }
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  // True when `action` follows a click of the user on the link to `uri`, or
  // a key press on a link, since the last page call. A page's script (also
  // one the program runs), a frame's load, an object or a form is none of
  // these. Each activation serves one navigation.
  bool UserActivated(WebKitNavigationAction* action, const std::string& uri) {
    const bool link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    const bool by_mouse = webkit_navigation_action_get_mouse_button(action) != 0;
    const bool activated = link && webkit_navigation_action_is_user_gesture(action) &&
                           (by_mouse ? !clicked_link_.empty() && clicked_link_ == uri : key_activation_);
    ForgetActivation();
    return activated;
  }

  void ForgetActivation() {
    clicked_link_.clear();
    key_activation_ = false;
  }

  static void OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
    auto* self = static_cast<WebViewPeerGtk*>(data);
    const gchar* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit)
                                                                    : nullptr;
    self->hovered_link_ = link != nullptr ? link : "";
  }

  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<WebViewPeerGtk*>(data);
    self->ForgetActivation();
    if (event->button == 1 || event->button == 2) self->clicked_link_ = self->hovered_link_;
    return FALSE;
  }

  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<WebViewPeerGtk*>(data);
    self->ForgetActivation();
    self->key_activation_ = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
    return FALSE;
  }

  // Without accelerated compositing, WebKit draws the view from the last
  // rendering the web process sent. A draw that finds none yet asks the web
  // process for one and blocks this thread until it comes, up to half a
  // second; while the first page loads the web process often cannot answer
  // (its page is still frozen, or it waits for this very thread, which
  // decides the navigation and serves the res: resources). A dialog shows
  // its view, sized and mapped, at once after asking for its page, so its
  // first draw came in that gap and the opening stalled, in some runs even
  // after the load had finished. So the view draws nothing (the window's
  // background shows, as it would with nothing rendered) from its first
  // navigation until the page has rendered a frame, which the web process
  // hands over before that frame's notice (OnFirstFrame); from then on a
  // rendering is always at hand. (Every view is made without compositing,
  // NewViewSettings; with it WebKit would not wait here, but its frames
  // would advance only as the view draws them, so holding would stall.)
  //
  // WebKit copies its rendering onto the window as it stands, blank parts
  // included: a rendering allocated for a new size and not yet painted by
  // the web process is all transparent, which the window shows as black
  // (a wizard's next page flashed black as it appeared). So the view draws
  // WebKit's rendering over its background colour, as a page itself is
  // painted over it: a part not yet rendered shows the page's background.
  // Held draws show the background alone.
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    GdkRGBA background{1, 1, 1, 1};
    webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(widget), &background);
    gdk_cairo_set_source_rgba(cr, &background);
    cairo_paint(cr);
    if (static_cast<WebViewPeerGtk*>(data)->holding_draws_) return TRUE;
    cairo_push_group(cr);
    GTK_WIDGET_GET_CLASS(widget)->draw(widget, cr);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    if (auto* watch = static_cast<DrawWatch*>(g_object_get_data(G_OBJECT(widget), kDrawWatchKey))) {
      if (!watch->loaded) ++*watch->before_load;
      ++*watch->all;
    }
    return TRUE;
  }

  // The browser's menu only over edit fields and selected text.
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit,
                                gpointer) {
    const bool editable = webkit_hit_test_result_context_is_editable(hit);
    const bool selection = webkit_hit_test_result_context_is_selection(hit);
    return editable || selection ? FALSE : TRUE;
  }

  // Page alerts and confirmations are the program's message boxes, with the
  // program's caption.
  static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<WebViewPeerGtk*>(data);
    const Hwnd owner = self->OwnerWindow();
    const std::string caption = CurrentPageHostConfig().dialog_caption;
    const std::string text = webkit_script_dialog_get_message(dialog);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
      case WEBKIT_SCRIPT_DIALOG_ALERT:
        MessageBox(owner, text, caption, kMbOk | kMbIconWarning);
        return TRUE;
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(
            dialog, MessageBox(owner, text, caption, kMbOkCancel | kMbIconQuestion) == kIdOk);
        return TRUE;
      default:
        return FALSE;
    }
  }

  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<WebViewPeerGtk*>(data);
    // Only the document the view shows, and only a res: one, may call.
    const gchar* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(self->widget_));
    if (uri == nullptr || !IsResUrl(uri)) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_array(value)) return;
    JSCValue* length_value = jsc_value_object_get_property(value, "length");
    const int length = jsc_value_to_int32(length_value);
    g_object_unref(length_value);
    if (length < 1 || length > 1 + 2 * 64) return;
    const auto text_at = [value](int index) {
      JSCValue* item = jsc_value_object_get_property_at_index(value, static_cast<guint>(index));
      gchar* text = jsc_value_to_string(item);
      std::string out = text != nullptr ? text : "";
      g_free(text);
      g_object_unref(item);
      return out;
    };
    ExternalCall call;
    call.method = text_at(0);
    std::size_t bytes = call.method.size();
    for (int i = 1; i + 1 < length && bytes <= kMaxExternalCallBytes; i += 2) {
      PageArg arg;
      arg.is_number = text_at(i) == "n";
      arg.text = text_at(i + 1);
      bytes += arg.text.size();
      if (arg.is_number) arg.number = g_ascii_strtod(arg.text.c_str(), nullptr);
      call.args.push_back(std::move(arg));
    }
    if (bytes > kMaxExternalCallBytes) {
      std::fprintf(stderr, "page host: window.external.%.64s dropped: the call carries more than %zu bytes\n",
                   call.method.c_str(), kMaxExternalCallBytes);
      return;
    }
    self->view_.ExternalCallFromPage(std::move(call));
  }

  WebView& view_;
  WebKitUserContentManager* content_ = nullptr;
  GtkWidget* widget_ = nullptr;
  std::string program_navigation_;
  // Whether the web process has rendered a page for the view, and whether
  // the view's draws are held back until it has (see OnDraw).
  bool page_rendered_ = false;
  bool holding_draws_ = false;
  // How often the wait for the first frame has started again (OnFirstFrame).
  int frame_waits_ = 0;
  // The link under the pointer, the link the user last clicked, and whether
  // the user last pressed Enter in the page (see UserActivated).
  std::string hovered_link_;
  std::string clicked_link_;
  bool key_activation_ = false;
  // When the view last loaded its page anew after its web process ended.
  std::deque<std::uint64_t> reloads_;
  bool reload_limit_reported_ = false;
  int process_ends_ = 0;
};

WebViewPeerGtk* PeerOf(WebView& view) { return dynamic_cast<WebViewPeerGtk*>(view.peer()); }

}  // namespace

std::unique_ptr<WindowPeer> MakeWebViewPeer(WebView& view) { return std::make_unique<WebViewPeerGtk>(view); }

void StartWebProcess() {
  if (!LiveViews().empty()) return;
  // A view without a window on the blank page: loading it starts the web
  // process, and every later view, related to it as the first live view,
  // joins that process. It is kept, with its process, for the program's
  // life, and shows nothing.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* anchor = NewWebView(content);
  g_object_unref(content);
  g_object_ref_sink(anchor);
  LiveViews().push_back(anchor);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(anchor), "about:blank");
}

void RunPageScriptForTest(WebView& view, const std::string& script) {
  if (WebViewPeerGtk* peer = PeerOf(view)) {
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(peer->widget()), script.c_str(), -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

void FocusForTest(WebView& view) {
  if (WebViewPeerGtk* peer = PeerOf(view)) gtk_widget_grab_focus(peer->widget());
}

int WebProcessEndsForTest(WebView& view) {
  WebViewPeerGtk* peer = PeerOf(view);
  return peer != nullptr ? peer->process_ends() : 0;
}

void SetOutsideUrlOpenerForTest(std::function<bool(const std::string&)> opener) {
  OutsideUrlOpenerForTest() = std::move(opener);
}

void OpenOutsideUrlForTest(WebView& view, const std::string& url) {
  if (WebViewPeerGtk* peer = PeerOf(view)) OpenInDesktopBrowser(peer->widget(), peer->OwnerWindow(), url);
}

void CountPageDrawsForTest(WebView& view, int* before_load, int* all) {
  WebViewPeerGtk* peer = PeerOf(view);
  if (peer == nullptr) return;
  auto* watch = new DrawWatch{before_load, all};
  // Counted where the view hands the draw to WebKit (OnDraw).
  g_object_set_data_full(G_OBJECT(peer->widget()), kDrawWatchKey, watch,
                         [](gpointer data) { delete static_cast<DrawWatch*>(data); });
  g_signal_connect(peer->widget(), "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) static_cast<DrawWatch*>(data)->loaded = true;
                   }),
                   watch);
}

void RecordViewAllocationsForTest(WebView& view, std::vector<Size>* sizes) {
  WebViewPeerGtk* peer = PeerOf(view);
  if (peer == nullptr) return;
  g_signal_connect(
      peer->widget(), "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* allocation, gpointer data) {
        static_cast<std::vector<Size>*>(data)->push_back(Size{allocation->width, allocation->height});
      }),
      sizes);
}

bool AcceptsDropsForTest(WebView& view) {
  WebViewPeerGtk* peer = PeerOf(view);
  return peer != nullptr && gtk_drag_dest_get_target_list(peer->widget()) != nullptr;
}

bool SendKeyForTest(Window& top_level, int vk, bool ctrl) {
  GtkWindow* window = GtkWindowOf(top_level.hwnd());
  if (window == nullptr) return false;
  guint keyval = 0;
  if (vk >= 'A' && vk <= 'Z') keyval = GDK_KEY_a + static_cast<guint>(vk - 'A');
  if (vk >= kVkF1 && vk <= kVkF1 + 11) keyval = GDK_KEY_F1 + static_cast<guint>(vk - kVkF1);
  if (vk == kVkEscape) keyval = GDK_KEY_Escape;
  if (vk == kVkReturn) keyval = GDK_KEY_Return;
  if (vk == kVkUp) keyval = GDK_KEY_Up;
  if (vk == kVkDown) keyval = GDK_KEY_Down;
  if (vk == kVkHome) keyval = GDK_KEY_Home;
  if (vk == kVkEnd) keyval = GDK_KEY_End;
  if (vk == kVkPrior) keyval = GDK_KEY_Page_Up;
  if (vk == kVkNext) keyval = GDK_KEY_Page_Down;
  if (keyval == 0) return false;
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  event->key.keyval = keyval;
  event->key.state = ctrl ? GDK_CONTROL_MASK : 0;
  event->key.time = GDK_CURRENT_TIME;
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gboolean handled = FALSE;
  g_signal_emit_by_name(window, "key-press-event", &event->key, &handled);
  event->type = GDK_KEY_RELEASE;
  gboolean ignored = FALSE;
  g_signal_emit_by_name(window, "key-release-event", &event->key, &ignored);
  gdk_event_free(event);
  return handled != FALSE;
}

}  // namespace platform::ui::gtk
