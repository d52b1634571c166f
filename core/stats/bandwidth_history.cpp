/*
 * Keeps the traffic samples in four chained levels, newest sample first, and moves them on as the
 * clock enters new 5-minute slots. AddTrafficTotals drives it: it works out the slot, advances
 * History5Min, which passes averages up the chain to HistoryDaily, and puts the event's totals in
 * element 0. The levels and BandwidthCurrentSlot change together under BandwidthLock; the Advance
 * methods take no lock themselves, so their caller must hold it.
 */
#include "core/stats/bandwidth_history.h"

#include <algorithm>
#include <mutex>

#include "core/stats/bandwidth_log.h"
#include "core/stats/daily_log.h"
#include "platform/base/clock.h"

platform::CriticalSection BandwidthLock;
// Declared coarsest first: each level's constructor takes the coarser one.
BandwidthHistory HistoryDaily(365, 0, nullptr);
// The extra counts tie the levels together: 6 slots of 5 minutes make 30 minutes, 4 of those 2
// hours, and 12 of those a day.
BandwidthHistory History2Hour(336, 12, &HistoryDaily);
BandwidthHistory History30Min(336, 4, &History2Hour);
BandwidthHistory History5Min(288, 6, &History30Min);
std::int32_t BandwidthCurrentSlot = 0;

namespace {

// Division in C++ rounds toward zero; this rounds down, so slots before 0 come out right too: -1 /
// 300 gives -1 instead of 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Looks at the first `size` values, leaving out the extra slots kept for averaging; an empty range
// gives 0.
std::uint32_t MaxOf(const std::vector<std::uint32_t>& values, int size) {
  const auto end = values.begin() + std::min<std::ptrdiff_t>(size, static_cast<std::ptrdiff_t>(values.size()));
  return values.begin() == end ? 0 : *std::max_element(values.begin(), end);
}

}  // namespace

BandwidthHistory::BandwidthHistory(int size, int extra, BandwidthHistory* coarser)
    : coarser_(coarser), size_(size), extra_(extra) {
  for (auto& array : arrays_) array.assign(Length(), 0);
}

void BandwidthHistory::Clear() {
  for (auto& array : arrays_) std::fill(array.begin(), array.end(), 0u);
}

void BandwidthHistory::Advance(std::int64_t slot) {
  // The average must be taken before the shift below. Moving History5Min on to slot 12 (extra 6),
  // elements 0 to 5 still hold slots 11 down to 6, and their average becomes element 0 of slot 2
  // in History30Min.
  if (coarser_ != nullptr && extra_ > 0 && slot % extra_ == 0) {
    coarser_->Advance(slot / extra_);
    for (int k = 0; k < kArrays; ++k) {
      // Six 32-bit samples can add up to more than 32 bits, so the sum is 64 bits wide; the
      // average fits again.
      std::uint64_t sum = 0;
      for (int i = 0; i < extra_; ++i) sum += samples(k)[static_cast<std::size_t>(i)];
      coarser_->samples(k)[0] = static_cast<std::uint32_t>(sum / static_cast<std::uint64_t>(extra_));
    }
  }
  for (auto& array : arrays_) {
    // Source and target overlap, so the copy runs from the end; the oldest sample falls out.
    std::move_backward(array.begin(), array.end() - 1, array.end());
    array[0] = 0;
  }
}

void BandwidthHistory::AdvanceTo(std::int64_t from, std::int64_t to) { AdvanceWith(from, to, {}); }

void BandwidthHistory::AdvanceWith(std::int64_t from, std::int64_t to, const std::vector<Sample>& head) {
  if (to <= from) return;
  const std::size_t length = Length();
  // The value of slot t in array k as the slot-by-slot replay would see
  // it: stored slots from the arrays, new ones from `head`, then 0.
  auto value = [&](std::int64_t t, int k) -> std::uint32_t {
    if (t > from) {
      // head[0] belongs to slot from + 1, hence the - 1.
      const auto j = static_cast<std::uint64_t>(t - from - 1);
      return j < head.size() ? head[j][static_cast<std::size_t>(k)] : 0;
    }
    // Element 0 holds slot `from`, so an older slot t sits at from - t; slots older than the array
    // count as 0.
    const auto index = static_cast<std::uint64_t>(from - t);
    return index < length ? samples(k)[index] : 0;
  };
  if (coarser_ != nullptr && extra_ > 0) {
    // The coarser slots m whose last fine slot m * extra - 1 ends in the
    // range, each the average of its extra fine slots; after the last
    // stored or given fine slot every average is 0.
    const std::int64_t first = FloorDiv(from, extra_) + 1;
    // With from 10, to 25 and extra 6, first is 2 and last is 4: coarser slots 2, 3 and 4 average
    // the fine slots 6-11, 12-17 and 18-23.
    const std::int64_t last = FloorDiv(to, extra_);
    if (last >= first) {
      const std::int64_t last_given = from + static_cast<std::int64_t>(head.size());
      // Limits the loop after a long gap. In the example above with an empty head, last_nonzero is
      // 2, as slots 12 and later are all 0; the coarser level fills in 0 for slots 3 and 4 by
      // itself.
      const std::int64_t last_nonzero = std::min(last, FloorDiv(last_given, extra_) + 1);
      std::vector<Sample> coarser_head;
      for (std::int64_t m = first; m <= last_nonzero; ++m) {
        Sample average{};
        for (int k = 0; k < kArrays; ++k) {
          std::uint64_t sum = 0;
          for (std::int64_t t = m * extra_ - extra_; t < m * extra_; ++t) sum += value(t, k);
          average[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(sum / static_cast<std::uint64_t>(extra_));
        }
        coarser_head.push_back(average);
      }
      // The averages are complete at this point, so this level's arrays may be overwritten below.
      // The coarser level stands at first - 1, the slot its element 0 holds.
      coarser_->AdvanceWith(first - 1, last, coarser_head);
    }
  }
  const std::uint64_t gap = static_cast<std::uint64_t>(to - from);
  // A gap longer than the array replaces every element, so the shift stops at the array's length.
  const std::size_t shift = static_cast<std::size_t>(std::min<std::uint64_t>(gap, length));
  for (int k = 0; k < kArrays; ++k) {
    std::vector<std::uint32_t>& array = samples(k);
    std::move_backward(array.begin(), array.end() - static_cast<std::ptrdiff_t>(shift), array.end());
    // shift is at most the gap, so to - j stays above `from`: value() reads `head` or gives 0,
    // never the array that was just shifted.
    for (std::size_t j = 0; j < shift; ++j) array[j] = value(to - static_cast<std::int64_t>(j), k);
  }
}

std::uint32_t BandwidthHistory::MaxBytesIn() const { return MaxOf(samples(0), size_); }

std::uint32_t BandwidthHistory::MaxBytesOut() const { return MaxOf(samples(1), size_); }

bool BandwidthHistory::Write(platform::ByteWriter& writer) const {
  for (const auto& array : arrays_) {
    for (std::uint32_t sample : array) writer.PutLe32(sample);
  }
  return writer.ok();
}

bool BandwidthHistory::Read(platform::ByteReader& reader) {
  for (auto& array : arrays_) {
    for (std::uint32_t& sample : array) reader.GetLe32(&sample);
  }
  return reader.ok();
}

std::int32_t BandwidthSlotOf(std::int64_t unix_seconds) {
  // Adding half a slot centres each slot on a multiple of 300 seconds: slot 3 runs from 750 to
  // 1049, so second 1000 gives 1150 / 300 = 3.
  return static_cast<std::int32_t>(FloorDiv(unix_seconds + 150, 300));
}

void ReadBandwidthHistory(const std::function<void(std::int32_t current_slot)>& read) {
  std::lock_guard guard(BandwidthLock);
  read(BandwidthCurrentSlot);
}

void ResetBandwidthHistory() {
  std::lock_guard guard(BandwidthLock);
  for (BandwidthHistory* level : {&HistoryDaily, &History2Hour, &History30Min, &History5Min}) level->Clear();
  BandwidthCurrentSlot = 0;
}

void AddTrafficTotals(const EngineEvent& event) {
  const std::int32_t slot = BandwidthSlotOf(platform::UnixTimeMs() / 1000);
  bool save = false;
  {
    std::lock_guard guard(BandwidthLock);
    const std::int32_t current = BandwidthCurrentSlot;
    // When the clock is set back, events change nothing until it passes the stored slot again.
    if (slot > current) {
      if (std::int64_t{slot} - current > kBandwidthMaxGap) {
        for (BandwidthHistory* level : {&HistoryDaily, &History2Hour, &History30Min, &History5Min}) {
          level->Clear();
        }
      } else {
        // One shift per level, whatever the gap (up to a year of slots).
        History5Min.AdvanceTo(current, slot);
      }
      BandwidthCurrentSlot = slot;
      // Has to follow the shift or clear, which leaves 0 in element 0.
      for (int k = 0; k < BandwidthHistory::kArrays; ++k) History5Min.samples(k)[0] = event.Total(k);
      save = slot % 24 == 0;
    }
  }
  // Runs after BandwidthLock is released: SaveBandwidthLog takes its own save lock first and
  // BandwidthLock second, and the opposite order here could deadlock. Readers also don't wait for
  // the disk.
  if (save) SaveBandwidthLog();
  LogTrafficTotals(event.Total(0), event.Total(1));
}
