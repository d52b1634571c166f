/*
 * Picks a loader by the form of the source string: a "res:" prefix reads the resource bundle, a
 * leading slash a file, and anything else is looked up as a name in the icon theme.
 */
#include <gtk/gtk.h>

#include <string>

#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_internal.h"

namespace platform::ui::gtk {

GdkPixbuf* LoadImageSource(const std::string& source, int size) {
  if (source.empty()) return nullptr;
  if (source.rfind("res:", 0) == 0) {
    auto bytes = res::FindResource(source.substr(4));
    if (!bytes) return nullptr;
    GdkPixbuf* pixbuf = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // Must come before the first write; it stretches a non-square image to the square, while the
    // file branch below keeps the proportions.
    gdk_pixbuf_loader_set_size(loader, size, size);
    // Closing ends the decoding, so a truncated image fails here and gives null.
    if (gdk_pixbuf_loader_write(loader, bytes->data(), bytes->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
      // The loader owns the pixbuf; this reference keeps it alive past the unref below.
      if (pixbuf != nullptr) g_object_ref(pixbuf);
    }
    g_object_unref(loader);
    return pixbuf;
  }
  if (source[0] == '/') return gdk_pixbuf_new_from_file_at_size(source.c_str(), size, size, nullptr);
  return gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), source.c_str(), size, GTK_ICON_LOOKUP_FORCE_SIZE,
                                  nullptr);
}

}  // namespace platform::ui::gtk
