/*
 * Loads and saves the four history levels as one fixed-size binary file. Loading and saving go
 * through the levels in the order of kStoredLevels, so both must follow the same layout. The
 * trailer at the end shows that the whole content was read in step.
 */
#include "core/stats/bandwidth_log.h"

#include <memory>
#include <mutex>
#include <vector>

#include "core/stats/bandwidth_history.h"
#include "core/stats/reports_log.h"
#include "core/stats/stats_file.h"
#include "core/util/logs_folder.h"
#include "platform/base/bytes.h"
#include "platform/base/clock.h"

namespace {

// Held from taking the bytes to replacing the file, so an older snapshot can't overwrite a newer
// one.
std::mutex g_save_lock;

// In the file's order.
BandwidthHistory* const kStoredLevels[] = {&HistoryDaily, &History2Hour, &History30Min, &History5Min};

std::int32_t CurrentSlot() { return BandwidthSlotOf(platform::UnixTimeMs() / 1000); }

}  // namespace

std::string BandwidthLogPath() { return GetLogsFolder() + "bandwidth.log"; }

void LoadBandwidthLog() {
  const std::string path = BandwidthLogPath();
  CreateFileForEveryone(path, true);
  std::vector<std::uint8_t> bytes;
  const bool readable = ReadStatsFile(path, kBandwidthFileSize, &bytes);
  platform::ByteReader reader(bytes);
  std::uint32_t version = 0;
  std::lock_guard guard(BandwidthLock);
  if (!readable || !reader.GetLe32(&version) || !StatsFileVersionAccepted(version)) {
    BandwidthCurrentSlot = CurrentSlot();
    return;
  }
  std::int32_t slot = 0;
  reader.GetLeI32(&slot);
  // Results are not checked one by one; a file that ends early fails at the trailer, and the
  // partly filled levels are cleared there.
  for (BandwidthHistory* level : kStoredLevels) level->Read(reader);
  std::uint32_t trailer = 0;
  if (!reader.GetLe32(&trailer) || trailer != kBandwidthTrailer) {
    for (BandwidthHistory* level : kStoredLevels) level->Clear();
    BandwidthCurrentSlot = CurrentSlot();
    return;
  }
  BandwidthCurrentSlot = slot;
}

std::string BandwidthFileBytes() {
  // The size must match the levels: 365 + 348 + 340 + 294 = 1347 slots of 6 samples of 4 bytes are
  // 32328, plus 12 for version, slot and trailer.
  std::string bytes(kBandwidthFileSize, '\0');
  std::lock_guard guard(BandwidthLock);
  platform::ByteWriter writer({reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
  writer.PutLe32(kStatsFileVersion);
  writer.PutLeI32(BandwidthCurrentSlot);
  for (const BandwidthHistory* level : kStoredLevels) level->Write(writer);
  writer.PutLe32(kBandwidthTrailer);
  return bytes;
}

void SaveBandwidthLog() {
  std::lock_guard save(g_save_lock);
  const std::string path = BandwidthLogPath();
  CreateFileForEveryone(path, true);
  ReplaceStatsFile(path, "bandwidth.log", BandwidthFileBytes(), "Bandwidth information not saved");
}
