// A list's small program icons: its image list and the icon cache that
// GetAppIconIndex keeps for it, whose positions stay those of the image
// list. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/app/app_info.h"
#include "platform/ui/image_list.h"
#include "platform/ui/list_view.h"

class CProgramImages {
 public:
  using IconIndex =
      std::function<bool(const std::string& path, IconCacheEntry* entry, int* index, std::vector<IconCacheEntry>* cache)>;

  // `icon_index` may be empty: no program then has an image.
  explicit CProgramImages(IconIndex icon_index) : icon_index_(std::move(icon_index)) {}

  // Empties the images and the cache and gives `list` the new image list.
  void Reset(platform::ui::ListView& list);
  // The image of `path`, appended when it is new; -1 when there is none.
  int ImageOf(const std::string& path);

 private:
  IconIndex icon_index_;
  platform::ui::ImageList images_;
  std::vector<IconCacheEntry> cache_;
};
