// What the application prompt shows for one queued request: the page's
// case and sub-case, the alert, the texts of the request, the choices the
// page starts with and the answers it offers. A pure function of the
// request, the zones, the request's place in the queue and the time, so
// that every combination of flags can be checked without a window; the
// console's prompt hands the result to its page.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/config/zones.h"
#include "core/engine/app_request.h"

// The page's case codes (CaseType).
inline constexpr char kPromptCaseProgramChanged[] = "1";  // the program's digest differs from its rule
inline constexpr char kPromptCaseNotification[] = "2";    // approved already: notification only
inline constexpr char kPromptCasePreService[] = "3";      // approved before the service started
inline constexpr char kPromptCaseInvisible[] = "4";       // an invisible program
inline constexpr char kPromptCaseNormal[] = "5";          // a normal prompt
inline constexpr char kPromptCaseParentGone[] = "6";      // the parent program has gone

struct CPromptView {
  std::string case_code;  // kPromptCase...
  // "0" none, "1" outgoing, "2" incoming, "3" the parent changed; always
  // "0" outside the normal case.
  std::string sub_case;
  // Markup the page inserts as such: every outside text in it is escaped.
  std::string alert;
  std::string application_name;  // the program's file name, lower case
  std::string parent_name;       // the parent's file name, lower case; empty without a parent
  std::string protocol_text;     // "TCP outgoing"; empty for an unknown bit
  std::string port_text;         // "Port: 443 (https)"
  std::string address_text;      // ": 93.184.216.34", or "Listen (no address)"
  std::string allow_text;        // "Allow", "OK" or "SHA1"
  std::string position_text;     // "2 of 3"
  bool arrows = false;           // two or more requests wait
  // The choices the page starts with: address 0 the request's, 1 any,
  // 2 the zone; port 0 the request's, 1 a range, 2 any; options 0 remember,
  // 1 trust, 2 do not remember (once).
  std::int32_t address_choice = 0;
  std::int32_t port_choice = 0;
  std::int32_t options = 0;
  // The zone list over the page's Zone choice, which only the normal case
  // shows; it takes a choice only while the address choice is the zone.
  bool zone_list_shown = false;
  bool zone_list_enabled = false;
  // The request's own address choice and zone after this showing: on its
  // first showing (address choice -1) any address, or the first zone that
  // holds its remote address. The caller stores them in the request, so
  // that stepping away and back shows the same choice.
  std::int32_t request_address_choice = 0;
  std::int32_t request_zone_index = 0;
};

// The view of `request` shown as number index + 1 of `count` queued
// requests, at `now_s` (seconds of the queue's clock) with MaxAppWait
// `max_app_wait` seconds. Loads its texts from the string table.
CPromptView ChoosePromptView(const CAppRequest& request, std::span<const CZone> zones, int index, int count,
                             std::uint64_t now_s, std::int32_t max_app_wait);

// What the page's Allow and Deny buttons do.
enum class PromptAnswer {
  kNone,
  kAllowAsRule,     // a rule (or fresh digests), verdict 1
  kDisallowAsRule,  // a rule, verdict 2
  kAllowOnce,       // verdict 33 and the answer counted
  kDisallowOnce,    // verdict 34 and the answer counted
  kDismiss,         // a notification acknowledged: no verdict
};

// The answer of Allow and of Deny in the case shown with the options
// chosen (0 remember, 1 trust, 2 do not remember). Trust and deny
// contradict each other: that deny blocks this connection and stores
// nothing.
PromptAnswer AllowAnswer(std::string_view case_code, std::int32_t options);
PromptAnswer DenyAnswer(std::string_view case_code, std::int32_t options);
