/*
 * Turns a program's path into an image position: a hit in the icon callback gives its index, a
 * miss appends the icon it supplied.
 */
#include "console/controls/program_images.h"

void CProgramImages::Reset(platform::ui::ListView& list) {
  images_ = platform::ui::ImageList();
  cache_.clear();
  list.SetImageList(&images_);
}

int CProgramImages::ImageOf(const std::string& path) {
  if (!icon_index_) return -1;
  IconCacheEntry entry;
  int index = -1;
  if (icon_index_(path, &entry, &index, &cache_)) return index;
  if (entry.icon.empty()) return -1;
  return images_.Add(entry.icon);
}
