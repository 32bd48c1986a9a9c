// The tree control as GtkScrolledWindow > GtkTreeView over a GtkTreeStore. The items live in
// tree_view.cpp; the store mirrors them (each row holds its item) and the view reports the
// user's selection, expansion and clicks back. A right click selects the row under it, and a
// double click is the control's own (NM_DBLCLK), as on the desktop the programs were made for.
#include <gtk/gtk.h>

#include <cstring>

#include "platform/gbk.h"
#include "platform/gtk/gtk_internal.h"
#include "platform/tree_model.h"

namespace {

enum { COL_ITEM, COL_TEXT, COL_COUNT };

GtkTreeIter* Iter(PlatformTreeItem* item) { return static_cast<GtkTreeIter*>(item->row); }

PlatformTreeItem* ItemAt(GtkTreeModel* model, GtkTreeIter* iter)
{
  gpointer item = nullptr;
  gtk_tree_model_get(model, iter, COL_ITEM, &item, -1);
  return static_cast<PlatformTreeItem*>(item);
}

PlatformTreeItem* ItemAtPath(GtkParts* p, GtkTreePath* path)
{
  GtkTreeIter iter;
  if (!path || !gtk_tree_model_get_iter(GTK_TREE_MODEL(p->store), &iter, path))
    return nullptr;
  return ItemAt(GTK_TREE_MODEL(p->store), &iter);
}

// The row's image: the selected image while it is the selection.
void ImageData(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer data)
{
  HWND tree = static_cast<HWND>(data);
  GtkParts* p = gtkplat::Parts(tree);
  PlatformTreeItem* item = ItemAt(model, iter);
  GdkPixbuf* pb = nullptr;
  if (item && p && TreeOf(tree)) {
    int index = TreeOf(tree)->selection == item ? item->selectedImage : item->image;
    if (index >= 0 && size_t(index) < p->pixbufs.size())
      pb = p->pixbufs[size_t(index)];
  }
  g_object_set(cell, "pixbuf", pb, nullptr);
}

void OnSelectionChanged(GtkTreeSelection* sel, gpointer data)
{
  HWND tree = static_cast<HWND>(data);
  GtkParts* p = gtkplat::Parts(tree);
  if (!p || p->quiet || !tree->alive)
    return;
  GtkTreeModel* model;
  GtkTreeIter iter;
  PlatformTreeItem* item = gtk_tree_selection_get_selected(sel, &model, &iter) ? ItemAt(model, &iter) : nullptr;
  // The desktop's tree never loses its selection to a click on nothing.
  if (!item && TreeOf(tree) && TreeOf(tree)->selection)
    return;
  TreeUserSelect(tree, item);
  if (p->view)
    gtk_widget_queue_draw(p->view);  // the selected image
}

void ExpandMarkedChildren(HWND tree, GtkParts* p, PlatformTreeItem* item);

void ExpandRow(HWND tree, GtkParts* p, PlatformTreeItem* item)
{
  GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(p->store), Iter(item));
  ++p->quiet;
  gtk_tree_view_expand_row(GTK_TREE_VIEW(p->view), path, FALSE);
  --p->quiet;
  gtk_tree_path_free(path);
  ExpandMarkedChildren(tree, p, item);
}

// The view forgets what was open below a closed row: open again what the items say is open.
void ExpandMarkedChildren(HWND tree, GtkParts* p, PlatformTreeItem* item)
{
  for (auto& c : item->children)
    if (c->expanded && !c->children.empty())
      ExpandRow(tree, p, c.get());
}

void OnRowExpanded(GtkTreeView*, GtkTreeIter* iter, GtkTreePath*, gpointer data)
{
  HWND tree = static_cast<HWND>(data);
  GtkParts* p = gtkplat::Parts(tree);
  PlatformTreeItem* item = p ? ItemAt(GTK_TREE_MODEL(p->store), iter) : nullptr;
  if (!item || p->quiet)
    return;
  TreeUserExpand(tree, item, true);
  if (IsWindow(tree) && TreeOf(tree) && TreeOf(tree)->live.count(item))
    ExpandMarkedChildren(tree, p, item);
}

void OnRowCollapsed(GtkTreeView*, GtkTreeIter* iter, GtkTreePath*, gpointer data)
{
  HWND tree = static_cast<HWND>(data);
  GtkParts* p = gtkplat::Parts(tree);
  PlatformTreeItem* item = p ? ItemAt(GTK_TREE_MODEL(p->store), iter) : nullptr;
  if (item && !p->quiet)
    TreeUserExpand(tree, item, false);
}

gboolean OnButton(GtkWidget* view, GdkEventButton* ev, gpointer data)
{
  HWND tree = static_cast<HWND>(data);
  GtkParts* p = gtkplat::Parts(tree);
  if (!p || !tree->alive || ev->window != gtk_tree_view_get_bin_window(GTK_TREE_VIEW(view)))
    return FALSE;
  if (ev->type == GDK_BUTTON_PRESS)
    gtkplat::NoteButtonEvent(reinterpret_cast<GdkEvent*>(ev));
  GtkTreePath* path = nullptr;
  gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), int(ev->x), int(ev->y), &path, nullptr, nullptr, nullptr);
  PlatformTreeItem* item = ItemAtPath(p, path);
  if (path)
    gtk_tree_path_free(path);
  if (ev->button == 3) {
    // The press is swallowed (the view would start a drag or rubber band); the release is the
    // right click, which selects the row under it.
    if (ev->type == GDK_BUTTON_RELEASE)
      TreeUserClick(tree, item, 3, false);
    return TRUE;
  }
  if (ev->button == 1 && ev->type == GDK_2BUTTON_PRESS) {
    TreeUserClick(tree, item, 1, true);
    return TRUE;
  }
  return FALSE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* ev, gpointer data)
{
  HWND tree = static_cast<HWND>(data);
  if (!tree->alive || (ev->keyval != GDK_KEY_Return && ev->keyval != GDK_KEY_KP_Enter &&
                       ev->keyval != GDK_KEY_ISO_Enter))
    return FALSE;
  // Enter is the parent's (NM_RETURN), not the view's row activation.
  TreeUserKey(tree, VK_RETURN);
  return TRUE;
}

// The menu key and Shift+F10 (the view's keyboard menu binding).
gboolean OnPopupMenu(GtkWidget*, gpointer data)
{
  HWND tree = static_cast<HWND>(data);
  if (!tree->alive)
    return FALSE;
  TreeUserKey(tree, VK_APPS);
  return TRUE;
}

// The row is wholly inside the view's visible part (false before the view is laid out).
bool RowInView(GtkTreeView* view, GtkTreePath* path)
{
  if (!gtk_widget_get_realized(GTK_WIDGET(view)) || gtk_widget_get_allocated_height(GTK_WIDGET(view)) <= 1)
    return false;
  GdkRectangle visible, row;
  gtk_tree_view_get_visible_rect(view, &visible);
  gtk_tree_view_get_background_area(view, path, nullptr, &row);
  int top = 0;
  gtk_tree_view_convert_bin_window_to_tree_coords(view, 0, row.y, nullptr, &top);
  return row.height > 0 && top >= visible.y && top + row.height <= visible.y + visible.height;
}

void FreeRows(std::vector<std::unique_ptr<PlatformTreeItem>>& items)
{
  for (auto& it : items) {
    delete Iter(it.get());
    it->row = nullptr;
    FreeRows(it->children);
  }
}

void RebuildPixbufs(HWND tree, GtkParts* p)
{
  // The image list only grows by one or is cleared: convert just the images that are new, so
  // filling a list of n images costs n conversions, not n * n / 2.
  TreeState* t = TreeOf(tree);
  if (!t || t->images.size() < p->pixbufs.size()) {
    for (GdkPixbuf* pb : p->pixbufs)
      if (pb)
        g_object_unref(pb);
    p->pixbufs.clear();
  }
  for (size_t i = p->pixbufs.size(); t && i < t->images.size(); ++i) {
    const BYTE* src = TreeImage(tree, int(i));
    if (!src) {
      p->pixbufs.push_back(nullptr);
      continue;
    }
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
    guchar* dst = gdk_pixbuf_get_pixels(pb);
    int stride = gdk_pixbuf_get_rowstride(pb);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const BYTE* s = src + (y * 16 + x) * 4;
        guchar* d = dst + y * stride + x * 4;
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = s[3];
      }
    p->pixbufs.push_back(pb);
  }
}

}  // namespace

bool gtkplat::TreeCreate(HWND tree)
{
  auto* p = new GtkParts;
  tree->parts = p;
  p->store = gtk_tree_store_new(COL_COUNT, G_TYPE_POINTER, G_TYPE_STRING);
  p->view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(p->store));
  g_object_unref(p->store);  // the view holds it
  GtkTreeView* view = GTK_TREE_VIEW(p->view);
  gtk_tree_view_set_headers_visible(view, FALSE);
  gtk_tree_view_set_enable_tree_lines(view, TRUE);
  gtk_tree_view_set_enable_search(view, FALSE);

  p->column = gtk_tree_view_column_new();
  GtkCellRenderer* image = gtk_cell_renderer_pixbuf_new();
  gtk_cell_renderer_set_fixed_size(image, 16, 16);
  gtk_tree_view_column_pack_start(p->column, image, FALSE);
  gtk_tree_view_column_set_cell_data_func(p->column, image, ImageData, tree, nullptr);
  p->textCell = gtk_cell_renderer_text_new();
  gtk_tree_view_column_pack_start(p->column, p->textCell, TRUE);
  gtk_tree_view_column_add_attribute(p->column, p->textCell, "text", COL_TEXT);
  gtk_tree_view_append_column(view, p->column);
  gtk_tree_view_set_expander_column(view, p->column);

  GtkTreeSelection* sel = gtk_tree_view_get_selection(view);
  gtk_tree_selection_set_mode(sel, GTK_SELECTION_SINGLE);
  g_signal_connect(sel, "changed", G_CALLBACK(OnSelectionChanged), tree);
  g_signal_connect(p->view, "row-expanded", G_CALLBACK(OnRowExpanded), tree);
  g_signal_connect(p->view, "row-collapsed", G_CALLBACK(OnRowCollapsed), tree);
  g_signal_connect(p->view, "button-press-event", G_CALLBACK(OnButton), tree);
  g_signal_connect(p->view, "button-release-event", G_CALLBACK(OnButton), tree);
  g_signal_connect(p->view, "key-press-event", G_CALLBACK(OnKey), tree);
  g_signal_connect(p->view, "popup-menu", G_CALLBACK(OnPopupMenu), tree);

  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);  // the border
  gtk_container_add(GTK_CONTAINER(scrolled), p->view);
  if (!PlaceChildWidget(tree, scrolled)) {
    gtk_widget_destroy(scrolled);
    p->view = nullptr;
    p->store = nullptr;
    return false;
  }
  return true;
}

void gtkplat::TreeDestroyed(HWND tree)
{
  GtkParts* p = Parts(tree);
  for (GdkPixbuf* pb : p->pixbufs)
    if (pb)
      g_object_unref(pb);
  p->pixbufs.clear();
  p->store = nullptr;
}

void gtkplat::TreeChanged(HWND tree, TreeChange what, PlatformTreeItem* item)
{
  GtkParts* p = Parts(tree);
  if (!p || !p->view || !p->store)
    return;
  GtkTreeModel* model = GTK_TREE_MODEL(p->store);
  GtkTreeView* view = GTK_TREE_VIEW(p->view);
  switch (what) {
  case TreeChange::Inserted: {
    GtkTreeIter iter;
    gtk_tree_store_append(p->store, &iter, item->parent ? Iter(item->parent) : nullptr);
    gtk_tree_store_set(p->store, &iter, COL_ITEM, item, COL_TEXT, GbkToUtf8(std::string_view(item->text)).c_str(),
                       -1);
    item->row = new GtkTreeIter(iter);  // a tree store's rows keep their iterators
    break;
  }
  case TreeChange::Cleared:
    if (TreeState* t = tree->tree)
      FreeRows(t->top);
    ++p->quiet;
    gtk_tree_store_clear(p->store);
    --p->quiet;
    break;
  case TreeChange::TextChanged:
    gtk_tree_store_set(p->store, Iter(item), COL_TEXT, GbkToUtf8(std::string_view(item->text)).c_str(), -1);
    break;
  case TreeChange::Expanded:
    if (TreeItemShown(item))
      ExpandRow(tree, p, item);
    break;
  case TreeChange::Collapsed: {
    GtkTreePath* path = gtk_tree_model_get_path(model, Iter(item));
    ++p->quiet;
    gtk_tree_view_collapse_row(view, path);
    --p->quiet;
    gtk_tree_path_free(path);
    break;
  }
  case TreeChange::Selected: {
    ++p->quiet;
    if (item) {
      GtkTreePath* path = gtk_tree_model_get_path(model, Iter(item));
      gtk_tree_view_set_cursor(view, path, nullptr, FALSE);
      // A row the code selects out of view comes to the top of the view. (The view's own
      // scrolling to the cursor, before its first layout, leaves it a row above the top.)
      if (!RowInView(view, path))
        gtk_tree_view_scroll_to_cell(view, path, nullptr, TRUE, 0.0f, 0.0f);
      gtk_tree_path_free(path);
    } else {
      gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(view));
    }
    --p->quiet;
    gtk_widget_queue_draw(p->view);
    break;
  }
  case TreeChange::ImagesChanged:
    RebuildPixbufs(tree, p);
    gtk_widget_queue_draw(p->view);
    break;
  }
}

bool gtkplat::TreeTextRect(HWND tree, PlatformTreeItem* item, RECT* rc)
{
  GtkParts* p = Parts(tree);
  // Only a view that has been laid out knows where its rows are.
  if (!p || !p->view || !item->row || !gtk_widget_get_mapped(p->view))
    return false;
  GtkTreeModel* model = GTK_TREE_MODEL(p->store);
  GtkTreeView* view = GTK_TREE_VIEW(p->view);
  GtkTreePath* path = gtk_tree_model_get_path(model, Iter(item));
  GdkRectangle cell;
  gtk_tree_view_get_cell_area(view, path, p->column, &cell);
  gtk_tree_path_free(path);
  if (cell.height <= 0 || cell.width <= 0)
    return false;
  // The text cell's place in the column, and the width of its text (not of the whole cell).
  gtk_tree_view_column_cell_set_cell_data(p->column, model, Iter(item), !item->children.empty(), item->expanded);
  int offset = 0, width = 0, minimum = 0, natural = 0;
  if (!gtk_tree_view_column_cell_get_position(p->column, p->textCell, &offset, &width))
    return false;
  gtk_cell_renderer_get_preferred_width(p->textCell, p->view, &minimum, &natural);
  int wx = 0, wy = 0, sx = 0, sy = 0;
  gtk_tree_view_convert_bin_window_to_widget_coords(view, cell.x + offset, cell.y, &wx, &wy);
  if (!gtk_widget_translate_coordinates(p->view, p->outer, wx, wy, &sx, &sy))
    return false;
  *rc = RECT{sx, sy, sx + natural, sy + cell.height};
  // Scrolled out of the control's area: not shown.
  return rc->bottom > 0 && rc->top < tree->height && rc->right > 0 && rc->left < tree->width;
}
