// The GTK peer of the list view: a GtkTreeView in fixed-height mode over a
// GtkListStore that holds only as many (empty) rows as the model: a cell
// reads its text from the model's row of the same index when it is drawn,
// so a sort or a refresh of every row is one redraw of the visible rows,
// and nothing the store holds can outlive the model's rows. Mouse
// and keyboard input goes to the model (ListView::User*), which decides the
// selection and notifies the parent; the peer then mirrors the selection.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/ui/gtk/gtk_internal.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/list_view.h"

namespace {

// The laid-out texts of one list's cells. A list that is redrawn after a
// refresh shows mostly the texts it showed before, and laying a text out
// (shaping it) is most of what drawing a cell costs; so each text is laid
// out once per cell width and alignment and then only drawn. The cache is
// emptied when the widget's style changes and when it has grown past its
// bound.
class CellLayouts {
 public:
  struct Laid {
    PangoLayout* layout = nullptr;
    int x_offset = 0;  // from the cell's left edge to the text, without padding
    int height = 0;    // of the text, in pixels
  };

  CellLayouts() = default;
  CellLayouts(const CellLayouts&) = delete;
  CellLayouts& operator=(const CellLayouts&) = delete;
  ~CellLayouts() { Clear(); }

  // As the text cell of the toolkit lays it out: its natural size places
  // it by `xalign`; it is ellipsized at the end to what is left.
  const Laid& Get(GtkWidget* widget, const char* text, int cell_width, int xpad, float xalign) {
    const bool rtl = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL;
    key_.assign(text);
    key_.push_back('\0');
    key_.append(std::to_string(cell_width));
    key_.push_back(' ');
    key_.append(std::to_string(static_cast<int>(xalign * 1000)));
    key_.push_back(' ');
    key_.append(std::to_string(xpad));
    key_.push_back(rtl ? 'r' : 'l');
    auto it = laid_.find(key_);
    if (it != laid_.end()) return it->second;
    if (laid_.size() >= kMaxLayouts) Clear();
    Laid laid;
    laid.layout = gtk_widget_create_pango_layout(widget, text);
    PangoRectangle natural{};
    pango_layout_get_pixel_extents(laid.layout, nullptr, &natural);
    laid.height = natural.height;
    const float offset = (rtl ? 1.0F - xalign : xalign) * static_cast<float>(cell_width - (natural.width + 2 * xpad));
    laid.x_offset = std::max(static_cast<int>(offset), 0);
    pango_layout_set_ellipsize(laid.layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_width(laid.layout, std::max(cell_width - laid.x_offset - 2 * xpad, 0) * PANGO_SCALE);
    PangoAlignment align = rtl ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
    if (xalign == 1.0F) align = rtl ? PANGO_ALIGN_LEFT : PANGO_ALIGN_RIGHT;
    if (xalign == 0.5F) align = PANGO_ALIGN_CENTER;
    pango_layout_set_alignment(laid.layout, align);
    return laid_.emplace(key_, laid).first->second;
  }

  void Clear() {
    for (auto& [key, laid] : laid_) g_object_unref(laid.layout);
    laid_.clear();
  }

 private:
  static constexpr std::size_t kMaxLayouts = 4096;
  std::unordered_map<std::string, Laid> laid_;
  std::string key_;
};

}  // namespace

// A text cell of a list. It draws the text its list's data function hands
// it (`text`, valid while the row is drawn) from the list's CellLayouts,
// and can draw a selected row in the caller's colours instead of the
// selection highlight (GtkCellRendererText ignores its own colours on
// selected rows).
struct RlxListCell {
  GtkCellRendererText parent;
  GdkRGBA background;
  gboolean has_background;
  GdkRGBA foreground;
  gboolean has_foreground;
  gboolean highlight;
  float xalign;
  const char* text;
  CellLayouts* layouts;
};
struct RlxListCellClass {
  GtkCellRendererTextClass parent_class;
};
G_DEFINE_TYPE(RlxListCell, rlx_list_cell, GTK_TYPE_CELL_RENDERER_TEXT)

static void rlx_list_cell_render(GtkCellRenderer* cell, cairo_t* cr, GtkWidget* widget,
                                 const GdkRectangle* background_area, const GdkRectangle* cell_area,
                                 GtkCellRendererState flags) {
  auto* self = reinterpret_cast<RlxListCell*>(cell);
  const bool selected = (flags & GTK_CELL_RENDERER_SELECTED) != 0;
  if (selected && !self->highlight) flags = static_cast<GtkCellRendererState>(flags & ~GTK_CELL_RENDERER_SELECTED);
  if (self->has_background && (!selected || !self->highlight)) {
    gdk_cairo_rectangle(cr, background_area);
    gdk_cairo_set_source_rgba(cr, &self->background);
    cairo_fill(cr);
  }
  if (self->layouts == nullptr || self->text == nullptr || self->text[0] == '\0') return;
  int xpad = 0;
  int ypad = 0;
  gtk_cell_renderer_get_padding(cell, &xpad, &ypad);
  const CellLayouts::Laid& laid = self->layouts->Get(widget, self->text, cell_area->width, xpad, self->xalign);
  const int y_offset = std::max((cell_area->height - (laid.height + 2 * ypad)) / 2, 0);
  const double x = cell_area->x + laid.x_offset + xpad;
  const double y = cell_area->y + y_offset + ypad;
  cairo_save(cr);
  gdk_cairo_rectangle(cr, cell_area);
  cairo_clip(cr);
  if (self->has_foreground && (flags & GTK_CELL_RENDERER_SELECTED) == 0) {
    gdk_cairo_set_source_rgba(cr, &self->foreground);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, laid.layout);
  } else {
    gtk_render_layout(gtk_widget_get_style_context(widget), cr, x, y, laid.layout);
  }
  cairo_restore(cr);
}

static void rlx_list_cell_class_init(RlxListCellClass* klass) {
  GTK_CELL_RENDERER_CLASS(klass)->render = rlx_list_cell_render;
}

static void rlx_list_cell_init(RlxListCell* self) {
  self->has_background = FALSE;
  self->has_foreground = FALSE;
  self->highlight = TRUE;
  self->xalign = 0;
  self->text = nullptr;
  self->layouts = nullptr;
}

namespace platform::ui::gtk {
namespace {

// The header of a styled list: a light vertical gradient framed in blue,
// bold dark-blue titles; selected rows of any list are drawn by the model's
// colours (custom draw), the rest follow the theme.
constexpr char kListCss[] =
    "treeview.rlx-styled-header header button {"
    "  background-image: linear-gradient(to bottom, #FFFFFF, #E4F0F6);"
    "  background-color: #E4F0F6; box-shadow: none; border-radius: 0;"
    "  border-style: solid; border-color: #4E9AC4; border-width: 1px 1px 1px 0;"
    "  padding: 0 2px; min-height: 16px; }"
    "treeview.rlx-styled-header header button:first-child { border-left-width: 1px; }"
    "treeview.rlx-styled-header header button label {"
    "  font-family: Sans; font-size: 8pt; font-weight: bold; color: #4C5576; }"
    "treeview.rlx-list { font-family: Sans; font-size: 8pt; }";

void InstallListCss() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kListCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

GdkRGBA ToRgba(Colour colour) {
  return GdkRGBA{RedOf(colour) / 255.0, GreenOf(colour) / 255.0, BlueOf(colour) / 255.0, 1.0};
}

class ListPeer : public ListViewPeer {
 public:
  explicit ListPeer(ListView& list) : list_(list) {
    InstallListCss();
    store_ = gtk_list_store_new(1, G_TYPE_BOOLEAN);
    tree_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store_));
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(tree_), TRUE);
    gtk_tree_view_set_enable_search(GTK_TREE_VIEW(tree_), FALSE);
    gtk_tree_view_set_headers_clickable(GTK_TREE_VIEW(tree_), TRUE);
    gtk_style_context_add_class(gtk_widget_get_style_context(tree_), "rlx-list");
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree_)),
                                list.single_selection() ? GTK_SELECTION_SINGLE : GTK_SELECTION_MULTIPLE);
    scroller_ = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller_), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scroller_), tree_);
    g_object_ref_sink(scroller_);
    background_css_ = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(tree_), GTK_STYLE_PROVIDER(background_css_),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_signal_connect(tree_, "button-press-event", G_CALLBACK(OnButtonPress), this);
    g_signal_connect(tree_, "key-press-event", G_CALLBACK(OnKeyPress), this);
    gtk_widget_set_has_tooltip(tree_, TRUE);
    g_signal_connect(tree_, "query-tooltip", G_CALLBACK(OnQueryTooltip), this);
    g_signal_connect_swapped(tree_, "style-updated", G_CALLBACK(+[](CellLayouts* layouts) { layouts->Clear(); }),
                             &layouts_);
    g_signal_connect(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_)), "value-changed",
                     G_CALLBACK(OnScrolled), this);
    PlaceOnParent(list_, scroller_);
    SizeToRect();
    ApplyLook();
    ColumnsChanged();
    Reset();
    Update(Change::kEnabled);
    Update(Change::kVisible);
  }

  ~ListPeer() override {
    g_signal_handlers_disconnect_by_data(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_)), this);
    g_signal_handlers_disconnect_by_data(tree_, this);
    g_signal_handlers_disconnect_by_data(tree_, &layouts_);
    for (GtkTreeViewColumn* column : columns_) g_signal_handlers_disconnect_by_data(column, this);
    gtk_widget_destroy(scroller_);
    g_object_unref(scroller_);
    g_object_unref(store_);
    g_object_unref(background_css_);
    for (auto& [source, pixbuf] : pixbufs_) {
      if (pixbuf != nullptr) g_object_unref(pixbuf);
    }
  }

  void Update(Change change) override {
    switch (change) {
      case Change::kVisible:
        if (list_.visible()) {
          gtk_widget_show_all(scroller_);
        } else {
          gtk_widget_hide(scroller_);
        }
        break;
      case Change::kEnabled:
        gtk_widget_set_sensitive(scroller_, list_.enabled());
        break;
      case Change::kRect:
        SizeToRect();
        break;
      case Change::kValue:
        ApplyLook();
        ColumnsChanged();
        break;
      default:
        break;
    }
  }

  void ColumnsChanged() override {
    GtkTreeView* tree = GTK_TREE_VIEW(tree_);
    if (columns_.size() == static_cast<std::size_t>(list_.column_count()) && !columns_.empty()) {
      // Only widths or titles changed: keep the columns.
      for (int i = 0; i < list_.column_count(); ++i) SyncColumn(i);
      return;
    }
    for (GtkTreeViewColumn* column : columns_) {
      g_signal_handlers_disconnect_by_data(column, this);
      gtk_tree_view_remove_column(tree, column);
    }
    columns_.clear();
    for (int i = 0; i < list_.column_count(); ++i) {
      GtkTreeViewColumn* column = gtk_tree_view_column_new();
      gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
      gtk_tree_view_column_set_resizable(column, TRUE);
      gtk_tree_view_column_set_clickable(column, TRUE);
      if (i == 0) {
        GtkCellRenderer* image = gtk_cell_renderer_pixbuf_new();
        gtk_cell_renderer_set_padding(image, 2, 0);
        gtk_tree_view_column_pack_start(column, image, FALSE);
        gtk_tree_view_column_set_cell_data_func(column, image, ImageData, this, nullptr);
      }
      GtkCellRenderer* text = GTK_CELL_RENDERER(g_object_new(rlx_list_cell_get_type(), nullptr));
      gtk_cell_renderer_set_padding(text, 4, 1);
      // The cell draws the row's text itself; the text it is measured by
      // (the row height of the fixed-height mode) is a line of one font.
      g_object_set(text, "ellipsize", PANGO_ELLIPSIZE_END, "text", "Xy", nullptr);
      reinterpret_cast<RlxListCell*>(text)->layouts = &layouts_;
      gtk_tree_view_column_pack_start(column, text, TRUE);
      g_object_set_data(G_OBJECT(column), "rlx-column", GINT_TO_POINTER(i));
      gtk_tree_view_column_set_cell_data_func(column, text, TextData, this, nullptr);
      GtkWidget* title = gtk_label_new(nullptr);
      gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
      gtk_widget_show(title);
      gtk_tree_view_column_set_widget(column, title);
      gtk_tree_view_append_column(tree, column);
      g_signal_connect(column, "clicked", G_CALLBACK(OnHeaderClicked), this);
      // A drag of the column's edge sets its fixed width; the width GTK
      // allocates (the last column takes what is left) is not the user's.
      g_signal_connect(column, "notify::fixed-width", G_CALLBACK(OnColumnWidth), this);
      GtkWidget* button = gtk_tree_view_column_get_button(column);
      g_signal_connect(button, "button-press-event", G_CALLBACK(OnHeaderPress), column);
      columns_.push_back(column);
      SyncColumn(i);
    }
  }

  void RowInserted(int row) override {
    if (!frozen_) gtk_list_store_insert_with_values(store_, nullptr, row, -1);
  }

  void RowChanged(int) override {
    if (!frozen_) gtk_widget_queue_draw(tree_);
  }

  void RowDeleted(int row) override {
    GtkTreeIter iter;
    if (frozen_ || !gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store_), &iter, nullptr, row)) return;
    gtk_list_store_remove(store_, &iter);
    // GTK selects the row that takes the place of a deleted cursor row;
    // the model's selection is the one shown.
    SelectionChanged();
  }

  void Freeze() override { frozen_ = true; }

  // The store gets the model's row count (rows added or taken at the end),
  // then the visible rows are drawn again; the scroll position stays.
  void Reset() override {
    frozen_ = false;
    GtkTreeModel* model = GTK_TREE_MODEL(store_);
    const int target = list_.item_count();
    int have = gtk_tree_model_iter_n_children(model, nullptr);
    if (have == 0 && target > 0) {
      // A first fill: cheaper with the view detached, and nothing to keep.
      gtk_tree_view_set_model(GTK_TREE_VIEW(tree_), nullptr);
      for (; have < target; ++have) gtk_list_store_insert_with_values(store_, nullptr, -1, -1);
      gtk_tree_view_set_model(GTK_TREE_VIEW(tree_), model);
    }
    for (; have < target; ++have) gtk_list_store_insert_with_values(store_, nullptr, -1, -1);
    GtkTreeIter iter;
    while (have > target && gtk_tree_model_iter_nth_child(model, &iter, nullptr, have - 1)) {
      gtk_list_store_remove(store_, &iter);
      --have;
    }
    SelectionChanged();
    gtk_widget_queue_draw(tree_);
  }

  void SelectionChanged() override {
    if (frozen_) return;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(tree_));
    gtk_tree_selection_unselect_all(selection);
    for (int row = list_.GetNextSelected(-1); row >= 0; row = list_.GetNextSelected(row)) {
      GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
      gtk_tree_selection_select_path(selection, path);
      gtk_tree_path_free(path);
    }
  }

  // Scrolls by the least that shows the whole row. The adjustment is set
  // directly: GTK's own scroll_to_cell defers the move to a later layout
  // and lands short of far rows in a freshly filled list.
  void ScrollTo(int row) override {
    if (frozen_ || row < 0 || row >= list_.item_count()) return;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GdkRectangle area{};  // in bin-window coordinates: relative to the view
    gtk_tree_view_get_background_area(GTK_TREE_VIEW(tree_), path, nullptr, &area);
    gtk_tree_path_free(path);
    GtkAdjustment* scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(tree_));
    const double value = gtk_adjustment_get_value(scroll);
    const double page = gtk_adjustment_get_page_size(scroll);
    if (area.y < 0) {
      gtk_adjustment_set_value(scroll, value + area.y);
    } else if (area.y + area.height > page) {
      gtk_adjustment_set_value(scroll, value + area.y + area.height - page);
    }
  }

  int TextWidth(const std::string& text, bool bold) override {
    PangoLayout* layout = gtk_widget_create_pango_layout(tree_, text.c_str());
    if (bold) {
      PangoAttrList* attrs = pango_attr_list_new();
      pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
      pango_layout_set_attributes(layout, attrs);
      pango_attr_list_unref(attrs);
    }
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    return width;
  }

  // The rows lie inside the frame the scrolled window draws (its CSS
  // border); its scroll bars lie over them.
  int ViewWidth() override {
    GtkStyleContext* style = gtk_widget_get_style_context(scroller_);
    GtkBorder border{};
    gtk_style_context_get_border(style, gtk_style_context_get_state(style), &border);
    return std::max(list_.rect().width() - border.left - border.right, 1);
  }

  GtkWidget* tree() const { return tree_; }
  GtkTreeViewColumn* column_at(int index) const {
    return index >= 0 && index < static_cast<int>(columns_.size()) ? columns_[static_cast<std::size_t>(index)] : nullptr;
  }

 private:
  // The list asks for exactly its rectangle, so the layer never gives its
  // scroll bars less room than they need while it is being laid out.
  void SizeToRect() {
    gtk_widget_set_size_request(scroller_, std::max(list_.rect().width(), 1), std::max(list_.rect().height(), 1));
  }

  void ApplyLook() {
    GtkStyleContext* style = gtk_widget_get_style_context(tree_);
    if (list_.look().styled_header) {
      gtk_style_context_add_class(style, "rlx-styled-header");
    } else {
      gtk_style_context_remove_class(style, "rlx-styled-header");
    }
    std::string css;
    const Colour background = list_.look().background;
    if (background != kColourDefault) {
      char colour[32];
      g_snprintf(colour, sizeof colour, "#%02X%02X%02X", RedOf(background), GreenOf(background), BlueOf(background));
      css = std::string("treeview.view { background-color: ") + colour + "; }";
    }
    gtk_css_provider_load_from_data(background_css_, css.c_str(), -1, nullptr);
  }

  void SyncColumn(int index) {
    GtkTreeViewColumn* column = columns_[static_cast<std::size_t>(index)];
    const ListColumn& model = list_.column(index);
    syncing_ = true;
    gtk_tree_view_column_set_fixed_width(column, std::max(model.width, 1));
    syncing_ = false;
    GtkWidget* title = gtk_tree_view_column_get_widget(column);
    gtk_label_set_text(GTK_LABEL(title), model.title.c_str());
    // The styled header draws every title from the left, whatever the
    // column's alignment.
    float align = 0;
    if (!list_.look().styled_header) align = model.align == ColumnAlign::kRight ? 1.0F : model.align == ColumnAlign::kCenter ? 0.5F : 0.0F;
    gtk_label_set_xalign(GTK_LABEL(title), align);
    // A title cut (its column gave way to the cells of others) shows whole
    // on hover.
    const bool cut = list_.TitleWidth(index) > model.width;
    gtk_widget_set_tooltip_text(gtk_tree_view_column_get_button(column), cut ? model.title.c_str() : nullptr);
  }

  const ListView::Row* RowAt(int index) const {
    return index >= 0 && index < list_.item_count() ? list_.rows()[static_cast<std::size_t>(index)].get() : nullptr;
  }

  static int RowIndex(GtkTreeModel* model, GtkTreeIter* iter) {
    GtkTreePath* path = gtk_tree_model_get_path(model, iter);
    const int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return row;
  }

  static void TextData(GtkTreeViewColumn* column, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter,
                       gpointer data) {
    auto* self = static_cast<ListPeer*>(data);
    const int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(column), "rlx-column"));
    const int row_index = RowIndex(model, iter);
    const ListView::Row* row = self->RowAt(row_index);
    auto* styled = reinterpret_cast<RlxListCell*>(cell);
    if (row == nullptr || index >= self->list_.column_count()) {
      styled->text = nullptr;
      g_object_set(cell, "text", "", nullptr);
      return;
    }
    const std::size_t at = static_cast<std::size_t>(index);
    styled->text = at < row->texts.size() ? row->texts[at].c_str() : nullptr;
    // The cell draws `styled->text` itself; the renderer's own text is what
    // accessibility tools read for the cell, so it carries the same text.
    g_object_set(cell, "text", styled->text != nullptr ? styled->text : "", nullptr);
    const ColumnAlign align = self->list_.column(index).align;
    styled->xalign = align == ColumnAlign::kRight ? 1.0F : align == ColumnAlign::kCenter ? 0.5F : 0.0F;
    // The parent is asked once per row, as the first column is drawn.
    if (index == 0) self->colours_ = self->list_.CustomDraw(row_index);
    styled->highlight = self->colours_.highlight ? TRUE : FALSE;
    styled->has_background = self->colours_.background != kColourDefault ? TRUE : FALSE;
    if (styled->has_background) styled->background = ToRgba(self->colours_.background);
    styled->has_foreground = self->colours_.text != kColourDefault ? TRUE : FALSE;
    if (styled->has_foreground) styled->foreground = ToRgba(self->colours_.text);
  }

  static void ImageData(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter,
                        gpointer data) {
    auto* self = static_cast<ListPeer*>(data);
    const ListView::Row* row = self->RowAt(RowIndex(model, iter));
    ImageList* images = self->list_.image_list();
    gtk_cell_renderer_set_visible(cell, images != nullptr);
    GdkPixbuf* pixbuf = row != nullptr && images != nullptr ? self->PixbufOf(images->source(row->image)) : nullptr;
    g_object_set(cell, "pixbuf", pixbuf, nullptr);
    gtk_cell_renderer_set_fixed_size(cell, images != nullptr ? kSmallIconSize + 4 : 0, kSmallIconSize);
  }

  // The 16-pixel image of `source` (cached; null when it cannot be loaded).
  GdkPixbuf* PixbufOf(const std::string& source) {
    if (source.empty()) return nullptr;
    auto it = pixbufs_.find(source);
    if (it != pixbufs_.end()) return it->second;
    GdkPixbuf* pixbuf = LoadImageSource(source, kSmallIconSize);
    pixbufs_[source] = pixbuf;
    return pixbuf;
  }

  int ColumnIndexOf(GtkTreeViewColumn* column) const {
    auto it = std::find(columns_.begin(), columns_.end(), column);
    return it == columns_.end() ? -1 : static_cast<int>(it - columns_.begin());
  }

  static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<ListPeer*>(data);
    GtkTreeView* tree = GTK_TREE_VIEW(widget);
    if (event->window != gtk_tree_view_get_bin_window(tree)) return FALSE;
    gtk_widget_grab_focus(widget);
    GtkTreePath* path = nullptr;
    GtkTreeViewColumn* column = nullptr;
    int row = -1;
    if (gtk_tree_view_get_path_at_pos(tree, static_cast<int>(event->x), static_cast<int>(event->y), &path, &column,
                                      nullptr, nullptr)) {
      row = gtk_tree_path_get_indices(path)[0];
      gtk_tree_path_free(path);
    }
    int x = 0;
    int y = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(tree, static_cast<int>(event->x), static_cast<int>(event->y),
                                                      &x, &y);
    const Point point{x, y};
    const int subitem = std::max(self->ColumnIndexOf(column), 0);
    const bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
    const bool shift = (event->state & GDK_SHIFT_MASK) != 0;
    if (event->type == GDK_2BUTTON_PRESS && event->button == 1) {
      self->list_.UserClick(row, subitem, point, ListView::Click::kDouble);
    } else if (event->type == GDK_BUTTON_PRESS && event->button == 1) {
      self->list_.UserClick(row, subitem, point, ListView::Click::kLeft, ctrl, shift);
    } else if (event->type == GDK_BUTTON_PRESS && event->button == 3) {
      self->list_.UserClick(row, subitem, point, ListView::Click::kRight);
    }
    return TRUE;
  }

  // A cell too narrow for its text shows the whole text on hover.
  static gboolean OnQueryTooltip(GtkWidget* widget, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip,
                                 gpointer data) {
    auto* self = static_cast<ListPeer*>(data);
    GtkTreeView* tree = GTK_TREE_VIEW(widget);
    GtkTreePath* path = nullptr;
    GtkTreeViewColumn* column = nullptr;
    if (!self->CellAt(x, y, keyboard != FALSE, &path, &column)) return FALSE;
    const std::string text = self->CutTextOf(path, column);
    if (!text.empty()) {
      gtk_tooltip_set_text(tooltip, text.c_str());
      gtk_tree_view_set_tooltip_cell(tree, tooltip, path, column, nullptr);
    }
    gtk_tree_path_free(path);
    return text.empty() ? FALSE : TRUE;
  }

 public:
  // The row (*path, to be freed) and column at `x`, `y` in the list's
  // widget coordinates (the focused row's first column for the keyboard).
  bool CellAt(int x, int y, bool keyboard, GtkTreePath** path, GtkTreeViewColumn** column) const {
    GtkTreeView* tree = GTK_TREE_VIEW(tree_);
    *path = nullptr;
    *column = nullptr;
    if (keyboard) {
      gtk_tree_view_get_cursor(tree, path, column);
      if (*path != nullptr && *column == nullptr && !columns_.empty()) *column = columns_.front();
      return *path != nullptr && *column != nullptr;
    }
    int bin_x = 0;
    int bin_y = 0;
    gtk_tree_view_convert_widget_to_bin_window_coords(tree, x, y, &bin_x, &bin_y);
    if (!gtk_tree_view_get_path_at_pos(tree, bin_x, bin_y, path, column, nullptr, nullptr)) return false;
    if (*column == nullptr) {
      gtk_tree_path_free(*path);
      *path = nullptr;
      return false;
    }
    return true;
  }

  // The whole text of the cell at `path`, `column` when it is cut.
  std::string CutTextOf(GtkTreePath* path, GtkTreeViewColumn* column) const {
    return list_.CutCellText(gtk_tree_path_get_indices(path)[0], ColumnIndexOf(column));
  }

 private:
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<ListPeer*>(data);
    const int vk = VirtualKeyOf(event->keyval);
    if (vk == 0 || vk == kVkTab) return FALSE;
    self->list_.UserKeyDown(vk, (event->state & GDK_SHIFT_MASK) != 0);
    switch (vk) {
      case kVkUp:
      case kVkDown:
      case kVkHome:
      case kVkEnd:
      case kVkPrior:
      case kVkNext:
      case kVkSpace:
        return TRUE;  // the model moved the selection
      default:
        return FALSE;
    }
  }

  static void OnScrolled(GtkAdjustment*, gpointer data) {
    auto* self = static_cast<ListPeer*>(data);
    GtkTreePath* start = nullptr;
    if (gtk_tree_view_get_visible_range(GTK_TREE_VIEW(self->tree_), &start, nullptr)) {
      self->list_.UserScrolled(gtk_tree_path_get_indices(start)[0]);
      gtk_tree_path_free(start);
    }
  }

  static void OnHeaderClicked(GtkTreeViewColumn* column, gpointer data) {
    auto* self = static_cast<ListPeer*>(data);
    self->list_.UserHeaderClick(self->ColumnIndexOf(column));
  }

  // A double click on a column's header button (the tree view's own
  // handling only reports single clicks).
  static gboolean OnHeaderPress(GtkWidget*, GdkEventButton* event, gpointer column) {
    if (event->type != GDK_2BUTTON_PRESS || event->button != 1) return FALSE;
    GtkWidget* tree = gtk_tree_view_column_get_tree_view(GTK_TREE_VIEW_COLUMN(column));
    auto* control = tree != nullptr ? static_cast<ListPeer*>(g_object_get_data(G_OBJECT(tree), "rlx-list-peer")) : nullptr;
    if (control != nullptr) control->list_.UserHeaderDoubleClick(control->ColumnIndexOf(GTK_TREE_VIEW_COLUMN(column)));
    return FALSE;
  }

  static void OnColumnWidth(GObject* column, GParamSpec*, gpointer data) {
    auto* self = static_cast<ListPeer*>(data);
    if (self->syncing_) return;
    const int width = gtk_tree_view_column_get_fixed_width(GTK_TREE_VIEW_COLUMN(column));
    if (width > 0) self->list_.UserSetColumnWidth(self->ColumnIndexOf(GTK_TREE_VIEW_COLUMN(column)), width);
  }

  ListView& list_;
  GtkListStore* store_ = nullptr;
  GtkWidget* tree_ = nullptr;
  GtkWidget* scroller_ = nullptr;
  GtkCssProvider* background_css_ = nullptr;
  std::vector<GtkTreeViewColumn*> columns_;
  std::map<std::string, GdkPixbuf*> pixbufs_;
  CellLayouts layouts_;
  RowColours colours_;
  bool frozen_ = false;
  bool syncing_ = false;
};

}  // namespace

std::unique_ptr<WindowPeer> MakeListViewPeer(ListView& list) {
  auto peer = std::make_unique<ListPeer>(list);
  g_object_set_data(G_OBJECT(peer->tree()), "rlx-list-peer", peer.get());
  return peer;
}

namespace {

ListPeer* PeerOf(ListView& list) { return dynamic_cast<ListPeer*>(list.peer()); }

void SendButton(GtkWidget* widget, GdkWindow* window, GdkEventType type, guint button, double x, double y,
                guint state = 0) {
  GdkEvent* event = gdk_event_new(type);
  event->button.state = state;
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.button = button;
  event->button.x = x;
  event->button.y = y;
  event->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gboolean handled = FALSE;
  g_signal_emit_by_name(widget, "button-press-event", &event->button, &handled);
  gdk_event_free(event);
}

}  // namespace

void ClickListRowForTest(ListView& list, int row, bool right, bool shift) {
  ListPeer* peer = PeerOf(list);
  if (peer == nullptr) return;
  GtkTreeView* tree = GTK_TREE_VIEW(peer->tree());
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  GdkRectangle area{};
  gtk_tree_view_get_background_area(tree, path, peer->column_at(0), &area);
  gtk_tree_path_free(path);
  // The area is in tree coordinates; the bin window's differ only by the
  // scroll offset, which the area already leaves out horizontally.
  int bin_x = 0;
  int bin_y = 0;
  gtk_tree_view_convert_tree_to_bin_window_coords(tree, area.x + 4, area.y + area.height / 2, &bin_x, &bin_y);
  SendButton(peer->tree(), gtk_tree_view_get_bin_window(tree), GDK_BUTTON_PRESS, right ? 3 : 1, bin_x, bin_y,
             shift ? GDK_SHIFT_MASK : 0);
}

bool ClickListRowOnScreenForTest(ListView& list, int row) {
  ListPeer* peer = PeerOf(list);
  if (peer == nullptr || !gtk_widget_get_mapped(peer->tree())) return false;
  GtkTreeView* tree = GTK_TREE_VIEW(peer->tree());
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  GdkRectangle area{};  // in bin-window coordinates
  gtk_tree_view_get_background_area(tree, path, peer->column_at(0), &area);
  gtk_tree_path_free(path);
  int x = 0;
  int y = 0;
  gtk_tree_view_convert_bin_window_to_widget_coords(tree, area.x + 4, area.y + area.height / 2, &x, &y);
  GtkWidget* top = gtk_widget_get_toplevel(peer->tree());
  GdkWindow* window = gtk_widget_get_window(top);
  GdkDisplay* display = gtk_widget_get_display(top);
  if (window == nullptr || !GDK_IS_X11_DISPLAY(display) ||
      !gtk_widget_translate_coordinates(peer->tree(), top, x, y, &x, &y))
    return false;
  int origin_x = 0;
  int origin_y = 0;
  gdk_window_get_origin(window, &origin_x, &origin_y);
  const int scale = gdk_window_get_scale_factor(window);
  // The display server's own input, as from the mouse: the toolkit finds
  // the widget under the pointer. Raised in the same burst of requests, so
  // that another program's window cannot lie over the row (ui tests share
  // one display).
  gdk_window_raise(window);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  XTestFakeMotionEvent(xdisplay, -1, (origin_x + x) * scale, (origin_y + y) * scale, CurrentTime);
  XTestFakeButtonEvent(xdisplay, 1, True, CurrentTime);
  XTestFakeButtonEvent(xdisplay, 1, False, CurrentTime);
  XFlush(xdisplay);
  return true;
}

void ClickListHeaderForTest(ListView& list, int column, bool twice) {
  ListPeer* peer = PeerOf(list);
  GtkTreeViewColumn* header = peer != nullptr ? peer->column_at(column) : nullptr;
  if (header == nullptr) return;
  gtk_tree_view_column_clicked(header);
  if (!twice) return;
  GtkWidget* button = gtk_tree_view_column_get_button(header);
  gtk_tree_view_column_clicked(header);
  SendButton(button, gtk_widget_get_window(button), GDK_2BUTTON_PRESS, 1, 4, 4);
}

std::string ListCellAccessibleTextForTest(ListView& list, int row, int column) {
  ListPeer* peer = PeerOf(list);
  if (peer == nullptr) return "<no list>";
  AtkObject* table = gtk_widget_get_accessible(peer->tree());
  if (table == nullptr || !ATK_IS_TABLE(table)) return "<no table>";
  AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), row, column);
  if (cell == nullptr) return "<no cell>";
  // The first column holds an image and a text: a cell of two parts.
  const auto text_of = [](AtkObject* part) -> std::string {
    if (!ATK_IS_TEXT(part)) return "";
    gchar* chars = atk_text_get_text(ATK_TEXT(part), 0, -1);
    std::string result = chars != nullptr ? chars : "";
    g_free(chars);
    return result;
  };
  std::string text = text_of(cell);
  for (int i = 0; i < atk_object_get_n_accessible_children(cell); ++i) {
    AtkObject* part = atk_object_ref_accessible_child(cell, i);
    if (part == nullptr) continue;
    text += text_of(part);
    g_object_unref(part);
  }
  g_object_unref(cell);
  return text;
}

int ListTopRowForTest(ListView& list) {
  ListPeer* peer = PeerOf(list);
  if (peer == nullptr) return -1;
  GtkTreePath* start = nullptr;
  if (!gtk_tree_view_get_visible_range(GTK_TREE_VIEW(peer->tree()), &start, nullptr)) return -1;
  const int row = gtk_tree_path_get_indices(start)[0];
  gtk_tree_path_free(start);
  return row;
}

int ListViewWidthForTest(ListView& list) {
  ListPeer* peer = PeerOf(list);
  return peer != nullptr ? gtk_widget_get_allocated_width(peer->tree()) : 0;
}

std::string ListCellTooltipForTest(ListView& list, int row, int column) {
  ListPeer* peer = PeerOf(list);
  GtkTreeViewColumn* shown = peer != nullptr ? peer->column_at(column) : nullptr;
  if (shown == nullptr || !gtk_widget_get_has_tooltip(peer->tree())) return {};
  GtkTreeView* tree = GTK_TREE_VIEW(peer->tree());
  GtkTreePath* cell_path = gtk_tree_path_new_from_indices(row, -1);
  GdkRectangle area{};
  gtk_tree_view_get_cell_area(tree, cell_path, shown, &area);
  gtk_tree_path_free(cell_path);
  int x = 0;
  int y = 0;
  gtk_tree_view_convert_bin_window_to_widget_coords(tree, area.x + area.width / 2, area.y + area.height / 2,
                                                    &x, &y);
  GtkTreePath* path = nullptr;
  GtkTreeViewColumn* found = nullptr;
  if (!peer->CellAt(x, y, false, &path, &found)) return {};
  const std::string text = peer->CutTextOf(path, found);
  gtk_tree_path_free(path);
  return text;
}

std::string ListHeaderTooltipForTest(ListView& list, int column) {
  ListPeer* peer = PeerOf(list);
  GtkTreeViewColumn* shown = peer != nullptr ? peer->column_at(column) : nullptr;
  if (shown == nullptr) return {};
  gchar* text = gtk_widget_get_tooltip_text(gtk_tree_view_column_get_button(shown));
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

int ListSidewaysScrollForTest(ListView& list) {
  ListPeer* peer = PeerOf(list);
  if (peer == nullptr) return 0;
  GtkAdjustment* scroll = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(peer->tree()));
  return static_cast<int>(gtk_adjustment_get_upper(scroll) - gtk_adjustment_get_page_size(scroll));
}

std::vector<int> ShownSelectedRowsForTest(ListView& list) {
  std::vector<int> rows;
  ListPeer* peer = PeerOf(list);
  if (peer == nullptr) return rows;
  GList* paths = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(peer->tree())), nullptr);
  for (GList* item = paths; item != nullptr; item = item->next)
    rows.push_back(gtk_tree_path_get_indices(static_cast<GtkTreePath*>(item->data))[0]);
  g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  return rows;
}

}  // namespace platform::ui::gtk
