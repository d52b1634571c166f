// The res: scheme: serves the running program's embedded resources
// (platform/res) to its web views. A URL names the program by its path and
// the resource by name: res://<program path>/<name>, both percent-encoded.
// Only this program's own resources are served.
//
// Every web view of the program lives in one web context: the views share
// one web process, and the context is ephemeral, so no website data (local
// storage, caches, HSTS) is ever written to disk.
#include <webkit2/webkit2.h>

#include <string>

#include "platform/base/crt.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_internal.h"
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

void ServeResource(WebKitURISchemeRequest* request, gpointer) {
  std::string program;
  std::string name;
  const std::string url = webkit_uri_scheme_request_get_uri(request);
  std::optional<std::span<const std::uint8_t>> bytes;
  if (ParseResUrl(url, &program, &name) && program == ProgramPath()) bytes = res::FindResource(name);
  if (!bytes) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no resource %s", url.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The bytes are the program's static data: nothing to free.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(bytes->data(), static_cast<gssize>(bytes->size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bytes->size()), MimeTypeOf(name));
  g_object_unref(stream);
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

}  // namespace platform::ui::gtk
