// The yardstick of the console's start: the least a GTK 3 + WebKitGTK 4.1
// program does to show one small page in an 800 x 600 window, with none of
// the console's own code. bench/console/start_vs_floor.py times it beside
// the console and weighs both.
//
// Painted means what the console's web view means by it: the page has
// loaded, has produced two animation frames, and the view has drawn once
// more (platform/ui/gtk/web_view_gtk.cpp). At that moment the window's title
// becomes kPaintedTitle, which the benchmark watches for as it watches for
// the console's splash window to go. Like the console, the page lives in
// an ephemeral web context (no website data on disk).
//
// Runs until it is ended by a signal.
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

constexpr char kTitle[] = "Start floor";
constexpr char kPaintedTitle[] = "Start floor: painted";

constexpr char kPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Floor</title>"
    "<style>body { font: 13px sans-serif; margin: 24px; background: #fff; color: #222; }"
    "h1 { font-size: 20px; color: #1b4f8a; }</style></head>"
    "<body><h1>Start floor</h1><p>One small page in an 800 x 600 window.</p></body></html>";

// Resolves after the page has produced two animation frames.
constexpr char kAfterFirstFrame[] =
    "await new Promise(function (resolve) {"
    "  requestAnimationFrame(function () { requestAnimationFrame(resolve); });"
    "});"
    "return null;";

gboolean OnTick(GtkWidget* view, GdkFrameClock*, gpointer) {
  gtk_window_set_title(GTK_WINDOW(gtk_widget_get_toplevel(view)), kPaintedTitle);
  gdk_display_flush(gtk_widget_get_display(view));
  std::printf("painted at %.1f ms of the monotonic clock\n", g_get_monotonic_time() / 1000.0);
  std::fflush(stdout);
  return G_SOURCE_REMOVE;
}

void OnFirstFrame(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) {
    std::fprintf(stderr, "start_floor: %s\n", error->message);
    g_error_free(error);
  }
  // The rendered frame reaches the screen with the view's next frame.
  gtk_widget_add_tick_callback(GTK_WIDGET(source), OnTick, nullptr, nullptr);
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(view, kAfterFirstFrame, -1, nullptr, nullptr, nullptr,
                                                 nullptr, OnFirstFrame, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  return 0;
}
