// The message box on GTK: the kind's icon beside the text, a margin round
// both, and the buttons in the desktop's order (the answer that goes on at
// the right, the one that holds back beside it), the box's first button
// being the default as on the host. Built from a plain dialog: GTK's own
// message dialog no longer shows an icon and lays its buttons edge to edge
// for a header-bar desktop.
#include <gtk/gtk.h>

#include "platform/ui/gtk/gtk_internal.h"
#include "platform/ui/message_box.h"

namespace platform::ui::gtk {
namespace {

// The desktop's icon names for the kinds of box; nullptr for a box without
// an icon.
const char* IconNameOf(unsigned type) {
  switch (type & kMbIconMask) {
    case kMbIconError:
      return "dialog-error";
    case kMbIconQuestion:
      return "dialog-question";
    case kMbIconWarning:
      return "dialog-warning";
    case kMbIconInformation:
      return "dialog-information";
    default:
      return nullptr;
  }
}

}  // namespace

GtkWidget* NewMessageBox(GtkWindow* owner, const std::string& text, const std::string& caption,
                         unsigned type) {
  GtkWidget* box = gtk_dialog_new();
  GtkWindow* window = GTK_WINDOW(box);
  gtk_window_set_title(window, caption.c_str());
  if (owner != nullptr) {
    gtk_window_set_transient_for(window, owner);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  MarkAsDialog(window);
  gtk_window_set_skip_taskbar_hint(window, owner != nullptr);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
  gtk_container_set_border_width(GTK_CONTAINER(row), 16);
  if (const char* icon = IconNameOf(type)) {
    GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    gtk_widget_set_name(image, "rlx-message-icon");
    gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
  }
  GtkWidget* label = gtk_label_new(text.c_str());
  g_object_set_data_full(G_OBJECT(box), "rlx-message-text", g_strdup(text.c_str()), g_free);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(box))), row, TRUE, TRUE, 0);
  gtk_widget_show_all(row);

  // Added from left to right: the button that holds back first.
  int first = GTK_RESPONSE_OK;
  switch (type & kMbButtonMask) {
    case kMbOkCancel:
      gtk_dialog_add_button(GTK_DIALOG(box), "_Cancel", GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(GTK_DIALOG(box), "_OK", GTK_RESPONSE_OK);
      break;
    case kMbYesNo:
      gtk_dialog_add_button(GTK_DIALOG(box), "_No", GTK_RESPONSE_NO);
      gtk_dialog_add_button(GTK_DIALOG(box), "_Yes", GTK_RESPONSE_YES);
      first = GTK_RESPONSE_YES;
      break;
    default:
      gtk_dialog_add_button(GTK_DIALOG(box), "_OK", GTK_RESPONSE_OK);
      break;
  }
  gtk_dialog_set_default_response(GTK_DIALOG(box), first);
  GtkWidget* action_area = gtk_widget_get_parent(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), first));
  gtk_container_set_border_width(GTK_CONTAINER(action_area), 8);
  return box;
}

std::string MessageBoxIconOf(GtkWidget* box) {
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(box));
  GList* rows = gtk_container_get_children(GTK_CONTAINER(content));
  std::string icon;
  for (GList* row = rows; row != nullptr && icon.empty(); row = row->next) {
    if (!GTK_IS_BOX(row->data)) continue;
    GList* cells = gtk_container_get_children(GTK_CONTAINER(row->data));
    for (GList* cell = cells; cell != nullptr; cell = cell->next) {
      if (!GTK_IS_IMAGE(cell->data)) continue;
      const gchar* name = nullptr;
      gtk_image_get_icon_name(GTK_IMAGE(cell->data), &name, nullptr);
      if (name != nullptr) icon = name;
    }
    g_list_free(cells);
  }
  g_list_free(rows);
  return icon;
}

}  // namespace platform::ui::gtk
