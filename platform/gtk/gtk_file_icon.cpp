// A file's 16 x 16 icon as the desktop shows it: GIO's icon for the file (by its content type)
// through the GTK icon theme, as B, G, R, A rows with straight alpha.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include "platform/gtk/gtk_internal.h"

bool gtkplat::FileIcon16(const char* nativePath, BYTE* out)
{
  GFile* file = g_file_new_for_path(nativePath);
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  g_object_unref(file);
  if (!info)
    return false;
  GIcon* icon = g_file_info_get_icon(info);
  GtkIconInfo* found = icon ? gtk_icon_theme_lookup_by_gicon(gtk_icon_theme_get_default(), icon, 16,
                                                             GTK_ICON_LOOKUP_FORCE_SIZE)
                            : nullptr;
  GdkPixbuf* pb = found ? gtk_icon_info_load_icon(found, nullptr) : nullptr;
  if (found)
    g_object_unref(found);
  g_object_unref(info);
  if (!pb)
    return false;
  if (gdk_pixbuf_get_width(pb) != 16 || gdk_pixbuf_get_height(pb) != 16) {
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pb, 16, 16, GDK_INTERP_BILINEAR);
    g_object_unref(pb);
    pb = scaled;
    if (!pb)
      return false;
  }
  bool ok = gdk_pixbuf_get_colorspace(pb) == GDK_COLORSPACE_RGB && gdk_pixbuf_get_bits_per_sample(pb) == 8;
  if (ok) {
    int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* src = gdk_pixbuf_read_pixels(pb);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const guchar* s = src + y * stride + x * channels;
        BYTE* d = out + (y * 16 + x) * 4;
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = channels == 4 ? s[3] : 255;
      }
  }
  g_object_unref(pb);
  return ok;
}
