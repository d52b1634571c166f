// The computer's traffic history at four resolutions (5 minutes over a
// day, 30 minutes over a week, 2 hours over four weeks, a day over a
// year), each sample the six totals of the engine's traffic-totals event
// (0 bytes in, 1 bytes out). Slot numbers follow UTC: the 5-minute slot is
// (seconds since 1970 + 150) / 300, a coarser slot the finer one divided
// by the finer level's extra.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/wire/app_engine_records.h"
#include "platform/base/bytes.h"
#include "platform/sync/critical_section.h"

class BandwidthHistory {
 public:
  static constexpr int kArrays = 6;
  using Sample = std::array<std::uint32_t, kArrays>;

  // `size` slots shown, `extra` slots of this level per slot of `coarser`
  // (also kept beyond size); all samples 0.
  BandwidthHistory(int size, int extra, BandwidthHistory* coarser);

  void Clear();
  // Moves on by one slot to `slot`: at a multiple of extra the coarser
  // level moves on first and takes the average of the newest extra
  // samples; then every array shifts by one and element 0 becomes 0.
  void Advance(std::int64_t slot);
  // Moves on from slot `from` to slot `to` (> from) with the result of
  // Advance for every slot in between, shifting each level once.
  void AdvanceTo(std::int64_t from, std::int64_t to);

  // The largest of elements 0 to size - 1 of array 0 (in) or 1 (out).
  std::uint32_t MaxBytesIn() const;
  std::uint32_t MaxBytesOut() const;

  int size() const { return size_; }
  int extra() const { return extra_; }
  // Array k (0..5), size + extra elements, element 0 the current slot.
  const std::vector<std::uint32_t>& samples(int k) const { return arrays_[static_cast<std::size_t>(k)]; }
  std::vector<std::uint32_t>& samples(int k) { return arrays_[static_cast<std::size_t>(k)]; }

  // The stored form: the six arrays in order, size + extra uint32 each.
  std::size_t StoredSize() const { return kArrays * Length() * 4; }
  bool Write(platform::ByteWriter& writer) const;
  bool Read(platform::ByteReader& reader);

 private:
  std::size_t Length() const { return static_cast<std::size_t>(size_ + extra_); }
  // AdvanceTo where the new slots from + 1, from + 2, ... take the values
  // of `head` in turn and 0 after it.
  void AdvanceWith(std::int64_t from, std::int64_t to, const std::vector<Sample>& head);

  BandwidthHistory* coarser_;
  int size_;
  int extra_;
  std::array<std::vector<std::uint32_t>, kArrays> arrays_;
};

// The four levels; BandwidthLock guards them and BandwidthCurrentSlot.
// Readers outside the statistics read them through ReadBandwidthHistory.
extern platform::CriticalSection BandwidthLock;
extern BandwidthHistory HistoryDaily;
extern BandwidthHistory History2Hour;
extern BandwidthHistory History30Min;
extern BandwidthHistory History5Min;
extern std::int32_t BandwidthCurrentSlot;

// More slots than this between two events clear the history (365 days).
inline constexpr std::int64_t kBandwidthMaxGap = 105120;

// The 5-minute slot of a time in seconds since 1970.
std::int32_t BandwidthSlotOf(std::int64_t unix_seconds);

// Calls `read` with BandwidthCurrentSlot while holding BandwidthLock, so
// that the four levels `read` looks at do not move on meanwhile. `read`
// copies what it needs and returns: the engine read thread waits for it.
// Any thread.
void ReadBandwidthHistory(const std::function<void(std::int32_t current_slot)>& read);

// The start-up state: every level empty, current slot 0.
void ResetBandwidthHistory();

// A traffic-totals event: the first event of a new 5-minute slot moves the
// history on to it and stores the six totals (later ones in the same slot
// change nothing); at a slot divisible by 24 the history is saved. Then
// the totals line of the daily log. Engine read thread.
void AddTrafficTotals(const EngineEvent& event);
