/*
 * Names images by position: the first Add returns 0, and an index outside the list yields an empty
 * source.
 */
#include "platform/ui/image_list.h"

namespace platform::ui {

int ImageList::Add(const std::string& source) {
  sources_.push_back(source);
  return count() - 1;
}

const std::string& ImageList::source(int index) const {
  static const std::string kNone;
  return index >= 0 && index < count() ? sources_[static_cast<std::size_t>(index)] : kNone;
}

}  // namespace platform::ui
