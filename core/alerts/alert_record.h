// One alert of the alerts list and the alert logs: a packet that the
// network engine reported with the network rule that matched it, a flood or
// a port scan (all from the engine's InspectAlert record), or a connection
// of a program that the application engine denied. CAlertRecord builds the
// alert's texts and severity from those records.
//
// The details text is HTML that the main page inserts as markup: every text
// in it that comes from outside (program paths) is escaped. The other texts
// are plain and one line (an outside text's control characters show as
// "?"); whoever puts the description into a page escapes it there. An
// object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/wire/app_engine_records.h"
#include "core/wire/network_engine_records.h"

inline constexpr char kAlertNetworkControl[] = "Network Control";
inline constexpr char kAlertApplicationControl[] = "Application Control";

class CAlertRecord {
 public:
  // Every text empty, severity 0, shown 1; the application record's first
  // 32-bit word is 8.
  CAlertRecord();
  CAlertRecord(std::string category, std::string kind, std::int32_t severity, std::string description,
               std::string time, std::string details);
  // Copies every field.
  CAlertRecord(const CAlertRecord& other) = default;
  // Moves every field. Declared, as the copy is: without it a growing list
  // of alerts copied each record, its texts and engine records, anew.
  CAlertRecord(CAlertRecord&& other) noexcept = default;
  // Copies category, kind, severity, description, time and details only;
  // the records, paths and the shown flag stay as they were.
  CAlertRecord& operator=(const CAlertRecord& other);

  // Builds the alert from the network engine's 1036-byte record (a shorter
  // buffer reads as zero-filled, a longer one is cut). Texts, severity and
  // shown are set afresh; the time is the clock's local time now.
  void SetFromNetworkEvent(std::span<const std::uint8_t> record);
  // Builds an application alert from the application engine's event, the
  // program's path and its parent's path.
  void SetFromAppEvent(const EngineEvent& event, std::string_view application_path,
                       std::string_view parent_path);

  // "category, kind, severity, description, details, time\n".
  std::string ToLogLine() const;

  std::string category() const { return category_; }
  std::string kind() const { return kind_; }
  std::string description() const { return description_; }
  std::string time() const { return time_; }
  std::string details() const { return details_; }
  std::int32_t severity() const { return severity_; }
  // False for an alert that is neither listed nor logged.
  bool shown() const { return shown_ != 0; }
  const std::string& application_path() const { return application_path_; }
  const std::string& parent_path() const { return parent_path_; }
  const InspectAlertRecord& network_record() const { return network_record_; }
  const EngineEvent& application_record() const { return application_record_; }

 private:
  void ResetTexts();
  void FromNetworkEvent();
  void FromPacket(const PacketAlert& packet);
  void FromPortScan(const InspectAlert& alert);
  void FromFlood(const InspectAlert& alert);
  void FromAppEvent();

  std::string category_;
  std::string kind_;
  std::string description_;
  std::string time_;
  std::string details_;
  std::string application_path_;
  std::string parent_path_;
  std::int32_t shown_ = 1;
  std::int32_t severity_ = 0;
  InspectAlertRecord network_record_{};
  EngineEvent application_record_;
};

// The severity word and the list image of a severity score: 0 or less
// "Low" (image 1), 1 and 2 "Medium" (2), 3 and more "High" (3).
std::string_view AlertSeverityText(std::int32_t severity);
int AlertSeverityImage(std::int32_t severity);

// The local time as the alerts show it: "%Y-%m-%d %H:%M:%S " (with the
// trailing blank).
std::string AlertTimeText();
