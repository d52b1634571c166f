/*
 * Loads a file into memory up to a size limit, and swaps in new contents as one step, reporting a
 * failure to the user.
 */
#include "core/stats/stats_file.h"

#include <algorithm>

#include "core/util/product.h"
#include "core/wire/main_dialog_post.h"
#include "platform/fs/file.h"
#include "platform/ui/message_box.h"

bool ReadStatsFile(const std::string& path, std::size_t max_bytes, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  platform::File file;
  if (file.Open(path, platform::OpenMode::kRead) != platform::kSuccess) return false;
  std::uint64_t size = 0;
  if (file.Size(&size) != platform::kSuccess) return false;
  // The minimum is taken in 64 bits, so a huge size is cut to the limit before the cast could
  // truncate it.
  bytes->resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, max_bytes)));
  std::size_t read = 0;
  if (file.Read(bytes->data(), bytes->size(), &read) != platform::kSuccess) return false;
  // Fewer bytes may arrive than Size promised; without this cut the vector would end in zeros that
  // were never in the file.
  bytes->resize(read);
  return true;
}

void ReplaceStatsFile(const std::string& path, std::string_view file_name, std::string_view bytes,
                      std::string_view what) {
  if (platform::AtomicReplaceFile(path, bytes) == platform::kSuccess) return;
  std::string text = "Could not open file ";
  text.append(file_name).append("\n").append(what);
  platform::ui::MessageBox(MainDialogWindow(), text, kProductCaption,
                           platform::ui::kMbOk | platform::ui::kMbIconError);
}
