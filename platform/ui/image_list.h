// A list of small (16 by 16) images for list views. An image is named by
// its source: an icon of the desktop's icon theme ("application-x-executable"),
// an image file by its absolute host path ("/usr/share/pixmaps/app.png") or a
// PNG among the program's resources ("res:icons/shield.png"). The backend
// loads it when it draws. UI thread only.
#pragma once

#include <string>
#include <vector>

namespace platform::ui {

inline constexpr int kSmallIconSize = 16;

class ImageList {
 public:
  // Appends an image; its index.
  int Add(const std::string& source);
  int count() const { return static_cast<int>(sources_.size()); }
  // The source of image `index`, or "" when there is none.
  const std::string& source(int index) const;

 private:
  std::vector<std::string> sources_;
};

}  // namespace platform::ui
