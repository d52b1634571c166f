// The res: scheme: serves the running program's embedded resources
// (platform/res) to its web views. A URL names the program by its path and
// the resource by name: res://<program path>/<name>, both percent-encoded.
// Only this program's own resources are served, and the program icons it
// issued to its pages (program_icon.h), drawn on request.
//
// Every web view of the program lives in one web context: the views share
// one web process, and the context is ephemeral, so no website data (local
// storage, caches, HSTS) is ever written to disk.
#include <webkit2/webkit2.h>

#include <string>

#include "platform/base/crt.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_internal.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/program_icon.h"
#include "platform/ui/web_view.h"

namespace platform::ui::gtk {
namespace {

const char* MimeTypeOf(const std::string& name) {
  const std::string folded = ToLowerAscii(name);
  const auto ends = [&](const char* suffix) { return folded.ends_with(suffix); };
  if (ends(".html") || ends(".htm")) return "text/html";
  if (ends(".css")) return "text/css";
  if (ends(".js")) return "text/javascript";
  if (ends(".png")) return "image/png";
  if (ends(".gif")) return "image/gif";
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".ico")) return "image/x-icon";
  return "application/octet-stream";
}

// The icon issued under `name` as PNG bytes, or null.
GBytes* PageIconBytes(std::string_view name) {
  const std::optional<std::string> source = IssuedPageIcon(name);
  GdkPixbuf* pixbuf = source ? LoadImageSource(*source, kPageIconSize) : nullptr;
  if (pixbuf == nullptr) return nullptr;
  gchar* png = nullptr;
  gsize size = 0;
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved ? g_bytes_new_take(png, size) : nullptr;
}

// What the res: URL `url` answers (a new reference), or null when nothing
// is served for it.
GBytes* ServedBytes(const std::string& url, std::string* name) {
  std::string program;
  if (!ParseResUrl(url, &program, name) || program != ProgramPath()) return nullptr;
  // The folder of page icons is answered from the issued icons alone.
  if (IsPageIconName(*name)) return PageIconBytes(*name);
  const std::optional<std::span<const std::uint8_t>> bytes = res::FindResource(*name);
  // The bytes are the program's static data: nothing to free.
  return bytes ? g_bytes_new_static(bytes->data(), bytes->size()) : nullptr;
}

void ServeResource(WebKitURISchemeRequest* request, gpointer) {
  const std::string url = webkit_uri_scheme_request_get_uri(request);
  std::string name;
  GBytes* bytes = ServedBytes(url, &name);
  if (bytes == nullptr) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no resource %s", url.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   MimeTypeOf(name));
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

WebKitWebContext* ProgramWebContext() {
  // Kept for the life of the process, as the web process it names.
  static WebKitWebContext* context = [] {
    WebKitWebContext* made = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(made, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(made, "res", ServeResource, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(made);
    webkit_security_manager_register_uri_scheme_as_local(security, "res");
    webkit_security_manager_register_uri_scheme_as_secure(security, "res");
    return made;
  }();
  return context;
}

std::optional<std::vector<std::uint8_t>> ResUrlBytesForTest(const std::string& url) {
  std::string name;
  GBytes* bytes = ServedBytes(url, &name);
  if (bytes == nullptr) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
  std::vector<std::uint8_t> copy(data, data + size);
  g_bytes_unref(bytes);
  return copy;
}

}  // namespace platform::ui::gtk
