// GTK peers of the classic controls. Each peer mirrors its model and turns
// the user's actions into the model's User* calls; updates made while the
// peer itself writes to the widget are not echoed back.
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/res/resource_bundle.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/drawing.h"
#include "platform/ui/gtk/gtk_internal.h"

namespace platform::ui::gtk {
namespace {

class ControlPeer : public WindowPeer {
 public:
  explicit ControlPeer(Control& control) : control_(control) {}
  ~ControlPeer() override {
    if (widget_ != nullptr) {
      g_signal_handlers_disconnect_by_data(widget_, this);
      for (GtkWidget* entry : fields_) {
        if (entry != nullptr) g_signal_handlers_disconnect_by_data(entry, this);
      }
      for (GtkWidget* arrow : arrows_) {
        if (arrow != nullptr) g_signal_handlers_disconnect_by_data(arrow, this);
      }
      gtk_widget_destroy(widget_);
      g_object_unref(widget_);
    }
  }

  void Build() {
    switch (control_.kind()) {
      case ControlKind::kStatic:
        if (static_cast<StaticText&>(control_).owner_draw()) {
          // The control paints itself through its OnPaint.
          widget_ = gtk_drawing_area_new();
          g_signal_connect(widget_, "draw", G_CALLBACK(OnOwnerDraw), this);
          break;
        }
        if (static_cast<StaticText&>(control_).shows_bitmap()) {
          // The picture is set from the control's text, the name of a PNG
          // resource (SyncText).
          widget_ = gtk_image_new();
          gtk_widget_set_halign(widget_, GTK_ALIGN_START);
          gtk_widget_set_valign(widget_, GTK_ALIGN_START);
          break;
        }
        widget_ = gtk_label_new(nullptr);
        gtk_label_set_xalign(GTK_LABEL(widget_), 0);
        gtk_label_set_yalign(GTK_LABEL(widget_), 0);
        gtk_label_set_line_wrap(GTK_LABEL(widget_), TRUE);
        break;
      case ControlKind::kButton:
        widget_ = gtk_button_new_with_mnemonic("");
        g_signal_connect(widget_, "clicked", G_CALLBACK(OnClicked), this);
        break;
      case ControlKind::kCheckBox:
        widget_ = gtk_check_button_new_with_mnemonic("");
        SetPushLike();
        g_signal_connect(widget_, "toggled", G_CALLBACK(OnToggled), this);
        break;
      case ControlKind::kRadioButton:
        widget_ = gtk_radio_button_new_with_mnemonic(nullptr, "");
        JoinRadioGroup();
        SetPushLike();
        g_signal_connect(widget_, "toggled", G_CALLBACK(OnToggled), this);
        break;
      case ControlKind::kEdit:
        if (static_cast<Edit&>(control_).multi_line()) {
          // Several lines with a vertical scroll bar: a text view in a
          // scrolled window; text_view_ is the part that holds the text.
          widget_ = gtk_scrolled_window_new(nullptr, nullptr);
          gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(widget_), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
          gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(widget_), GTK_SHADOW_IN);
          text_view_ = gtk_text_view_new();
          gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text_view_), GTK_WRAP_WORD_CHAR);
          gtk_text_view_set_editable(GTK_TEXT_VIEW(text_view_), (control_.style() & kStyleReadOnly) == 0);
          gtk_container_add(GTK_CONTAINER(widget_), text_view_);
          g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_view_)), "changed",
                           G_CALLBACK(OnTextBufferChanged), this);
          break;
        }
        widget_ = gtk_entry_new();
        gtk_editable_set_editable(GTK_EDITABLE(widget_), (control_.style() & kStyleReadOnly) == 0);
        g_signal_connect(widget_, "insert-text", G_CALLBACK(OnInsertText), this);
        g_signal_connect(widget_, "changed", G_CALLBACK(OnEditChanged), this);
        g_signal_connect(widget_, "focus-out-event", G_CALLBACK(OnFocusOut), this);
        break;
      case ControlKind::kComboBox: {
        auto* combo = static_cast<ComboBox*>(&control_);
        widget_ = combo->list_only() ? gtk_combo_box_text_new() : gtk_combo_box_text_new_with_entry();
        // The template decides a combo's width: a long item is cut with an
        // ellipsis, and an editable combo's entry does not ask for its
        // default room of some twenty characters.
        if (combo->list_only()) {
          GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(widget_));
          for (GList* cell = cells; cell != nullptr; cell = cell->next) {
            if (GTK_IS_CELL_RENDERER_TEXT(cell->data)) g_object_set(cell->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
          }
          g_list_free(cells);
        } else {
          gtk_entry_set_width_chars(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(widget_))), 1);
        }
        g_signal_connect(widget_, "changed", G_CALLBACK(OnComboChanged), this);
        break;
      }
      case ControlKind::kSpin:
        // Two small arrow buttons, one above the other, in the slot the
        // template gives beside the buddy edit, which shows the value.
        widget_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_set_homogeneous(GTK_BOX(widget_), TRUE);
        gtk_style_context_add_class(gtk_widget_get_style_context(widget_), "rlx-updown");
        for (int i = 0; i < 2; ++i) {
          GtkWidget* arrow = gtk_button_new();
          GtkWidget* image = gtk_image_new_from_icon_name(i == 0 ? "pan-up-symbolic" : "pan-down-symbolic",
                                                          GTK_ICON_SIZE_MENU);
          gtk_image_set_pixel_size(GTK_IMAGE(image), 8);
          gtk_container_add(GTK_CONTAINER(arrow), image);
          gtk_widget_set_can_focus(arrow, FALSE);
          g_object_set_data(G_OBJECT(arrow), "rlx-up", GINT_TO_POINTER(i == 0));
          g_signal_connect(arrow, "clicked", G_CALLBACK(OnArrowClicked), this);
          gtk_box_pack_start(GTK_BOX(widget_), arrow, TRUE, TRUE, 0);
          arrows_[i] = arrow;
        }
        break;
      case ControlKind::kIpAddress:
        // The template decides the width, as for a combo box: the four
        // fields share it (the theme's entries would each ask for room of
        // three characters plus wide padding, more than a slot of a page
        // leaves, and the last field would be cut).
        widget_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_style_context_add_class(gtk_widget_get_style_context(widget_), "rlx-ip");
        for (int i = 0; i < 4; ++i) {
          if (i > 0) gtk_box_pack_start(GTK_BOX(widget_), gtk_label_new("."), FALSE, FALSE, 0);
          GtkWidget* entry = gtk_entry_new();
          gtk_entry_set_max_length(GTK_ENTRY(entry), 3);
          gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
          gtk_entry_set_alignment(GTK_ENTRY(entry), 0.5f);
          g_object_set_data(G_OBJECT(entry), "rlx-field", GINT_TO_POINTER(i));
          g_signal_connect(entry, "insert-text", G_CALLBACK(OnInsertText), this);
          g_signal_connect(entry, "changed", G_CALLBACK(OnFieldChanged), this);
          gtk_box_pack_start(GTK_BOX(widget_), entry, TRUE, TRUE, 0);
          fields_[i] = entry;
        }
        break;
      case ControlKind::kWebView:
      case ControlKind::kListView:
        return;
    }
    g_object_ref_sink(widget_);
    PlaceOnParent(control_, widget_);
    for (Change change : {Change::kText, Change::kValue, Change::kEnabled, Change::kVisible}) Update(change);
  }

  GtkWidget* widget() const { return widget_; }
  GtkWidget* arrow(bool up) const { return arrows_[up ? 0 : 1]; }
  int rows_appended() const { return rows_appended_; }

  void Update(Change change) override {
    if (widget_ == nullptr) return;
    syncing_ = true;
    switch (change) {
      case Change::kText:
        SyncText();
        break;
      case Change::kValue:
        SyncValue();
        break;
      case Change::kVisible:
        if (control_.visible()) {
          gtk_widget_show_all(widget_);
        } else {
          gtk_widget_hide(widget_);
        }
        break;
      case Change::kEnabled:
        gtk_widget_set_sensitive(widget_, control_.enabled());
        break;
      case Change::kRect:
        gtk_widget_queue_resize(widget_);
        break;
      case Change::kPaint:
        gtk_widget_queue_draw(widget_);
        break;
      default:
        break;
    }
    syncing_ = false;
  }

 private:
  // kStylePushLike: drawn as a button that stays pressed while checked,
  // without the box or circle.
  void SetPushLike() {
    if ((control_.style() & kStylePushLike) != 0) gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(widget_), FALSE);
  }

  void JoinRadioGroup() {
    if ((control_.style() & kStyleGroup) != 0 || control_.parent() == nullptr) return;
    const auto& siblings = control_.parent()->children();
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
      auto* before = dynamic_cast<Control*>(*it);
      if (before == &control_) continue;
      if (before == nullptr || before->kind() != ControlKind::kRadioButton) return;
      auto* peer = dynamic_cast<ControlPeer*>(before->peer());
      if (peer != nullptr && peer->widget_ != nullptr) {
        gtk_radio_button_join_group(GTK_RADIO_BUTTON(widget_), GTK_RADIO_BUTTON(peer->widget_));
      }
      return;
    }
  }

  static gboolean OnOwnerDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* self = static_cast<ControlPeer*>(data);
    DrawingContext dc(cr);
    self->control_.Paint(dc);
    return TRUE;
  }

  void SyncText() {
    const std::string& text = control_.text();
    switch (control_.kind()) {
      case ControlKind::kStatic:
        if (GTK_IS_IMAGE(widget_)) {
          SetPicture(text);
          break;
        }
        if (!GTK_IS_LABEL(widget_)) break;  // an owner-drawn static shows no text
        gtk_label_set_text_with_mnemonic(GTK_LABEL(widget_), Mnemonic(text).c_str());
        // A transparent static's old, longer text must not stay visible.
        if (control_.transparent()) {
          if (GtkWidget* overlay = OverlayOf(control_.parent())) gtk_widget_queue_draw(overlay);
        }
        break;
      case ControlKind::kButton:
        gtk_button_set_label(GTK_BUTTON(widget_), Mnemonic(text).c_str());
        break;
      case ControlKind::kCheckBox:
      case ControlKind::kRadioButton:
        gtk_button_set_label(GTK_BUTTON(widget_), Mnemonic(text).c_str());
        // The template's slot can be narrower than the box or circle and
        // the whole text in this font; GTK cannot lay a check button out
        // in less than its minimum width, so the text may shrink to an
        // ellipsis and the control keeps to its slot.
        if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget_)); label != nullptr && GTK_IS_LABEL(label))
          gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        break;
      case ControlKind::kEdit:
        if (text_view_ != nullptr) {
          gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_view_)), text.c_str(), -1);
          break;
        }
        if (text != gtk_entry_get_text(GTK_ENTRY(widget_)))
          gtk_entry_set_text(GTK_ENTRY(widget_), text.c_str());
        break;
      case ControlKind::kComboBox:
        if (GtkWidget* entry = gtk_bin_get_child(GTK_BIN(widget_)); entry != nullptr && GTK_IS_ENTRY(entry)) {
          gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
        }
        break;
      default:
        break;
    }
  }

  void SyncValue() {
    switch (control_.kind()) {
      case ControlKind::kCheckBox:
      case ControlKind::kRadioButton:
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget_), static_cast<Button&>(control_).check() != 0);
        break;
      case ControlKind::kComboBox: {
        auto& combo = static_cast<ComboBox&>(control_);
        // Every AddString syncs the value: only the items added since the
        // last sync are appended. Rebuilding the whole list each time made
        // filling a list quadratic in GTK's rows and menu items (a port
        // list of 88 services cost each port builder a quarter second
        // before it could show).
        const std::vector<std::string>& items = combo.items();
        const bool grown = shown_items_.size() <= items.size() &&
                           std::equal(shown_items_.begin(), shown_items_.end(), items.begin());
        if (!grown) {
          gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(widget_));
          shown_items_.clear();
        }
        for (std::size_t i = shown_items_.size(); i < items.size(); ++i) {
          gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(widget_), items[i].c_str());
          shown_items_.push_back(items[i]);
          ++rows_appended_;
        }
        gtk_combo_box_set_active(GTK_COMBO_BOX(widget_), combo.cur_sel());
        if (combo.cur_sel() < 0) SyncText();
        break;
      }
      case ControlKind::kIpAddress: {
        auto& ip = static_cast<IpAddress&>(control_);
        for (int i = 0; i < 4; ++i) {
          const std::string text = ip.field(i) < 0 ? std::string() : std::to_string(ip.field(i));
          if (text != gtk_entry_get_text(GTK_ENTRY(fields_[i])))
            gtk_entry_set_text(GTK_ENTRY(fields_[i]), text.c_str());
        }
        break;
      }
      default:
        break;
    }
  }

  static void OnClicked(GtkButton*, gpointer data) {
    auto* self = static_cast<ControlPeer*>(data);
    if (!self->syncing_) static_cast<Button&>(self->control_).UserClick();
  }

  static void OnToggled(GtkToggleButton* button, gpointer data) {
    auto* self = static_cast<ControlPeer*>(data);
    if (self->syncing_) return;
    auto& model = static_cast<Button&>(self->control_);
    // A radio button also reports being switched off by its group.
    if (model.kind() == ControlKind::kRadioButton && !gtk_toggle_button_get_active(button)) return;
    model.UserClick();
  }

  // Digits-only edits and the address fields refuse other characters as
  // they are typed.
  static void OnInsertText(GtkEditable* editable, gchar* text, gint length, gint*, gpointer data) {
    auto* self = static_cast<ControlPeer*>(data);
    const bool digits_only =
        self->control_.kind() == ControlKind::kIpAddress || (self->control_.style() & kStyleNumber) != 0;
    if (!digits_only || self->syncing_) return;
    for (gint i = 0; i < length; ++i) {
      if (text[i] < '0' || text[i] > '9') {
        g_signal_stop_emission_by_name(editable, "insert-text");
        gdk_display_beep(gdk_display_get_default());
        return;
      }
    }
  }

  // The PNG resource `name` as the picture; none when it is missing.
  void SetPicture(const std::string& name) {
    GdkPixbuf* pixbuf = nullptr;
    if (auto bytes = res::FindResource(name)) {
      GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
      if (loader != nullptr) {
        if (gdk_pixbuf_loader_write(loader, bytes->data(), bytes->size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
          pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
          if (pixbuf != nullptr) g_object_ref(pixbuf);
        }
        g_object_unref(loader);
      }
    }
    gtk_image_set_from_pixbuf(GTK_IMAGE(widget_), pixbuf);
    if (pixbuf != nullptr) g_object_unref(pixbuf);
  }

  static void OnTextBufferChanged(GtkTextBuffer* buffer, gpointer data) {
    auto* self = static_cast<ControlPeer*>(data);
    if (self->syncing_) return;
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    const std::string copy = text != nullptr ? text : "";
    g_free(text);
    if (!static_cast<Edit&>(self->control_).UserSetText(copy)) self->Update(Change::kText);
  }

  static void OnEditChanged(GtkEditable* editable, gpointer data) {
    auto* self = static_cast<ControlPeer*>(data);
    if (self->syncing_) return;
    const std::string text = gtk_entry_get_text(GTK_ENTRY(editable));
    if (!static_cast<Edit&>(self->control_).UserSetText(text)) self->Update(Change::kText);
  }

  static gboolean OnFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<ControlPeer*>(data);
    static_cast<Edit&>(self->control_).UserLeave();
    return FALSE;
  }

  static void OnComboChanged(GtkComboBox* box, gpointer data) {
    auto* self = static_cast<ControlPeer*>(data);
    if (self->syncing_) return;
    auto& combo = static_cast<ComboBox&>(self->control_);
    const int index = gtk_combo_box_get_active(box);
    if (index >= 0) {
      combo.UserSelect(index);
    } else if (GtkWidget* entry = gtk_bin_get_child(GTK_BIN(box)); entry != nullptr && GTK_IS_ENTRY(entry)) {
      combo.UserSetText(gtk_entry_get_text(GTK_ENTRY(entry)));
    }
  }

  // The edit just before the up-down among its parent's children holds its
  // value, as the template places them; null when there is none.
  Edit* Buddy() const {
    if (control_.parent() == nullptr) return nullptr;
    Control* before = nullptr;
    for (Window* child : control_.parent()->children()) {
      if (child == &control_) break;
      before = dynamic_cast<Control*>(child);
    }
    return before != nullptr && before->kind() == ControlKind::kEdit ? static_cast<Edit*>(before) : nullptr;
  }

  // An arrow steps the buddy's number: the position starts from what the
  // buddy shows (the user may have typed it), moves by one within the range
  // unless the parent refuses, and the buddy then shows the position. A
  // number outside the range is only brought to the range's nearer end, so
  // the first click on 0 in 1..n shows 1 rather than skipping it.
  static void OnArrowClicked(GtkButton* arrow, gpointer data) {
    auto* self = static_cast<ControlPeer*>(data);
    auto& spin = static_cast<Spin&>(self->control_);
    Edit* buddy = self->Buddy();
    if (buddy != nullptr) {
      const std::string& shown = buddy->text();
      if (!shown.empty() && shown.size() < 10 && shown.find_first_not_of("0123456789") == std::string::npos) {
        const int value = std::stoi(shown);
        spin.SetPos(value);
        if (spin.pos() != value) {
          ShowInBuddy(*buddy, std::to_string(spin.pos()));
          return;
        }
      }
    }
    const bool up = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(arrow), "rlx-up")) != 0;
    // The up arrow moves towards the upper end of the range, which may be
    // the smaller number.
    spin.UserSpin((up == (spin.upper() >= spin.lower())) ? 1 : -1);
    const std::string pos = std::to_string(spin.pos());
    if (buddy != nullptr && buddy->text() != pos) ShowInBuddy(*buddy, pos);
  }

  // The buddy's entry shows `text` as if the user had typed it: the entry's
  // change handler brings the model along and tells the parent (EN_CHANGE).
  // Setting the model alone would leave the old number on the screen.
  static void ShowInBuddy(Edit& buddy, const std::string& text) {
    auto* peer = dynamic_cast<ControlPeer*>(buddy.peer());
    if (peer != nullptr && GTK_IS_ENTRY(peer->widget())) {
      gtk_entry_set_text(GTK_ENTRY(peer->widget()), text.c_str());
    } else {
      buddy.UserSetText(text);
    }
  }

  static void OnFieldChanged(GtkEditable* editable, gpointer data) {
    auto* self = static_cast<ControlPeer*>(data);
    if (self->syncing_) return;
    const int field = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(editable), "rlx-field"));
    static_cast<IpAddress&>(self->control_).UserSetField(field, gtk_entry_get_text(GTK_ENTRY(editable)));
  }

  Control& control_;
  GtkWidget* widget_ = nullptr;
  GtkWidget* fields_[4] = {};
  GtkWidget* arrows_[2] = {};       // an up-down's up and down buttons, inside widget_
  GtkWidget* text_view_ = nullptr;  // a multi-line edit's text, inside widget_
  bool syncing_ = false;
  // A combo box's items as its GTK list holds them, and how many rows were
  // ever appended to that list (for tests).
  std::vector<std::string> shown_items_;
  int rows_appended_ = 0;
};

}  // namespace

std::unique_ptr<WindowPeer> MakeClassicControlPeer(Control& control) {
  auto peer = std::make_unique<ControlPeer>(control);
  peer->Build();
  return peer;
}

std::string ShownTextForTest(Control& control) {
  auto* peer = dynamic_cast<ControlPeer*>(control.peer());
  GtkWidget* label = peer != nullptr ? peer->widget() : nullptr;
  if (label != nullptr && GTK_IS_ENTRY(label)) return gtk_entry_get_text(GTK_ENTRY(label));
  if (label != nullptr && GTK_IS_BUTTON(label)) label = gtk_bin_get_child(GTK_BIN(label));
  return label != nullptr && GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

std::vector<std::string> ShownComboItemsForTest(ComboBox& combo) {
  std::vector<std::string> items;
  auto* peer = dynamic_cast<ControlPeer*>(combo.peer());
  if (peer == nullptr || peer->widget() == nullptr) return items;
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(peer->widget()));
  GtkTreeIter iter;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
       more = gtk_tree_model_iter_next(model, &iter)) {
    gchar* text = nullptr;
    gtk_tree_model_get(model, &iter, 0, &text, -1);
    items.emplace_back(text != nullptr ? text : "");
    g_free(text);
  }
  return items;
}

int ComboRowsAppendedForTest(ComboBox& combo) {
  auto* peer = dynamic_cast<ControlPeer*>(combo.peer());
  return peer != nullptr ? peer->rows_appended() : 0;
}

void ClickSpinArrowForTest(Spin& spin, bool up) {
  auto* peer = dynamic_cast<ControlPeer*>(spin.peer());
  if (peer != nullptr && peer->arrow(up) != nullptr) gtk_button_clicked(GTK_BUTTON(peer->arrow(up)));
}

}  // namespace platform::ui::gtk
