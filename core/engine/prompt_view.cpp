/*
 * Turns a pending request into the fields of the prompt page, and the user's button into an
 * answer. ChoosePromptView settles the address and port choices first, then the texts, then the
 * case code from the request's flags, and last the fields that depend on that case. AllowAnswer
 * and DenyAnswer take the case code and the options value and choose what the button means. No
 * state is kept here between calls.
 */
#include "core/engine/prompt_view.h"

#include "core/config/protocol_mask.h"
#include "core/engine/prompt_strings.h"
#include "core/util/html_text.h"
#include "core/util/ipv4_text.h"
#include "core/util/service_ports.h"
#include "platform/base/crt.h"
#include "platform/res/resource_bundle.h"

namespace {

using platform::res::FormatString;
using platform::res::LoadString;

// "C:\Tools\run.exe" gives "run.exe"; a path without a backslash comes back whole.
std::string FileNamePart(const std::string& path) {
  const auto slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "443 (https)": the port with the name of its service when it has one.
std::string PortWithService(std::uint16_t port, std::uint8_t protocol_bit) {
  // 17 and 6 are the IP protocol numbers of UDP and TCP; bits that are not UDP count as TCP.
  const std::int32_t protocol = (protocol_bit & (kProtoUdpIn | kProtoUdpOut)) != 0 ? 17 : 6;
  std::string text = std::to_string(port);
  std::string service;
  if (ServicePortText(port, protocol, &service)) {
    // The name is whatever stands before the first parenthesis of the service text. A text without
    // one, or one that starts with it, leaves the bare port number.
    const auto paren = service.find('(');
    if (paren != std::string::npos && paren > 0) text += " (" + service.substr(0, paren) + ")";
  }
  return text;
}

// The address choice of a request shown for the first time: any address,
// or the first zone that holds its remote address when that is given.
void ChooseFirstAddress(const CAppRequest& request, std::span<const CZone> zones, CPromptView* view) {
  // Choice 1 stands unless a zone matches below. Both ends of a zone belong to it, and where zones
  // overlap the earlier one in the list wins, so their order matters.
  view->request_address_choice = 1;
  if ((request.request_flags & kRequestAddressGiven) == 0) return;
  for (std::size_t z = 0; z < zones.size(); ++z) {
    if (zones[z].start <= request.remote_address && request.remote_address <= zones[z].end) {
      view->request_address_choice = 2;
      view->request_zone_index = static_cast<std::int32_t>(z);
      return;
    }
  }
}

// The first condition that holds gives the text, so an exited program hides a changed digest, and
// a timeout shows only when nothing else applies. The invisible note is appended to that text, but
// an empty parent path replaces all of it.
std::string Alert(const CAppRequest& request, bool timed_out, std::string* sub_case) {
  const std::uint16_t flags = request.request_flags;
  std::string alert;
  if (request.program_path.empty()) {
    alert = HtmlEscape(LoadString(kStrApplicationExited));
  } else if ((flags & kRequestProgramChanged) != 0) {
    alert = HtmlEscape(LoadString(kStrProgramChanged));
  } else if ((flags & kRequestNoticeUncovered) != 0) {
    alert = HtmlEscape(LoadString(kStrApprovedBeforeService));
  } else if ((flags & kRequestNotificationOnly) != 0) {
    alert = HtmlEscape(LoadString(kStrNotificationOnly));
  } else if ((flags & (kRequestParentDigestChanged | kRequestParentChanged)) != 0) {
    // The alert is markup because of the line break, so the path is escaped: a file name may
    // contain "&", which must appear as text.
    alert = HtmlEscape(LoadString(kStrParentChanged)) + "<br>New Parent: " + HtmlEscape(request.parent_path);
    *sub_case = "3";
  } else if (timed_out) {
    alert = HtmlEscape(LoadString(kStrTimedOut));
  }
  if ((flags & kRequestInvisible) != 0) alert += " Application is invisible!";
  if (request.parent_path.empty()) alert = "Parent application has gone!";
  return alert;
}

}  // namespace

CPromptView ChoosePromptView(const CAppRequest& request, std::span<const CZone> zones, int index, int count,
                             std::uint64_t now_s, std::int32_t max_app_wait) {
  CPromptView view;
  const std::uint16_t flags = request.request_flags;
  view.request_address_choice = request.address_choice;
  view.request_zone_index = request.zone_index;
  if (request.address_choice == -1) ChooseFirstAddress(request, zones, &view);
  // The request_ fields keep the choice as settled so far; address_choice may still be changed
  // below for a request without an address.
  view.address_choice = view.request_address_choice;
  view.port_choice = request.port_choice;
  if (request.trust_choice != 0) view.options = 1;

  // A request has one direction of one protocol: its text is the rule
  // mask's, and the page's sub-case says outgoing ("1") or incoming ("2").
  view.sub_case = "0";
  switch (request.protocol_bit) {
    case kProtoTcpIn:
    case kProtoUdpIn:
      view.protocol_text = ProtocolMaskText(request.protocol_bit);
      view.sub_case = "2";
      break;
    case kProtoTcpOut:
    case kProtoUdpOut:
      view.protocol_text = ProtocolMaskText(request.protocol_bit);
      view.sub_case = "1";
      break;
    default:
      break;
  }

  // The comparison is strict: with a limit of 970, a request queued at 969 has timed out and one
  // queued at 970 has not.
  const bool timed_out = request.queued_time < SecondsBefore(now_s, max_app_wait);
  // Must come after the switch, because a changed parent overwrites the direction in sub_case with
  // "3".
  view.alert = Alert(request, timed_out, &view.sub_case);
  view.address_text = FormatString(kStrAddressText, {FormatIpAddress(request.remote_address)});
  view.port_text = FormatString(kStrPortText, {PortWithService(request.port, request.protocol_bit)});
  // The index counts from 0, so index 0 of 3 requests reads "1 of 3".
  view.position_text = FormatString(kStrPositionText, {std::to_string(index + 1), std::to_string(count)});
  view.arrows = count >= 2;

  // Without a request or a program path there is nothing to allow, so the button becomes a plain
  // OK.
  const bool has_path = count > 0 && !request.program_path.empty();
  view.allow_text = LoadString(kStrPromptAllow);
  if (!has_path) {
    view.allow_text = LoadString(kStrPromptOk);
  } else if ((flags & kRequestProgramChanged) != 0) {
    view.allow_text = LoadString(kStrPromptSha1);
  } else if ((flags & kRequestNotificationOnly) != 0) {
    view.allow_text = LoadString(kStrPromptOk);
  }

  // The special cases in order of precedence; an invisible program is
  // never remembered in them.
  constexpr std::uint16_t kSpecial =
      kRequestNotificationOnly | kRequestProgramChanged | kRequestNoticeUncovered | kRequestInvisible;
  // Without a path and without any of these flags the case stays normal, even if the parent path
  // is empty too: the parent is examined only when this branch is not taken.
  if (!has_path || (flags & kSpecial) != 0) {
    if ((flags & kRequestProgramChanged) != 0) {
      view.case_code = kPromptCaseProgramChanged;
    } else if ((flags & kRequestNotificationOnly) != 0) {
      view.case_code = kPromptCaseNotification;
    } else if ((flags & kRequestNoticeUncovered) != 0) {
      view.case_code = kPromptCasePreService;
    } else if ((flags & kRequestInvisible) != 0) {
      view.case_code = kPromptCaseInvisible;
    } else {
      view.case_code = kPromptCaseNormal;
    }
    if (view.case_code != kPromptCaseNormal && (flags & kRequestInvisible) != 0) view.options = 2;
  } else if (!request.parent_path.empty()) {
    view.case_code = kPromptCaseNormal;
  } else {
    view.case_code = kPromptCaseParentGone;
    view.options = 2;
  }
  // Direction and changed parent matter in the normal case only, so this reset has to follow both
  // the alert and the choice of the case.
  if (view.case_code != kPromptCaseNormal) view.sub_case = "0";

  // The text built earlier from remote_address is replaced, as the request gave no address. Choice
  // 0 becomes 1, any address, for the same reason; a zone choice of 2 is left alone.
  if ((flags & kRequestAddressGiven) == 0) {
    view.address_text = LoadString(kStrListenNoAddress);
    if (view.address_choice == 0) view.address_choice = 1;
  }
  view.zone_list_enabled = view.address_choice == 2;
  // Uses the final case code, so it must stay below the selection above. The list can be shown yet
  // disabled, when zones exist but another address choice is set.
  view.zone_list_shown = view.case_code == kPromptCaseNormal && !zones.empty();

  view.application_name = platform::ToLowerAscii(request.program_file_name);
  if (!request.parent_path.empty())
    view.parent_name = platform::ToLowerAscii(FileNamePart(request.parent_path));
  return view;
}

// In the normal case options 0 and 1 both lead to a stored rule and 2 allows this once. A
// notification is merely dismissed, because its connection was already approved. An unknown case
// code gives kNone.
PromptAnswer AllowAnswer(std::string_view case_code, std::int32_t options) {
  if (case_code == kPromptCaseNormal)
    return options == 2 ? PromptAnswer::kAllowOnce : PromptAnswer::kAllowAsRule;
  if (case_code == kPromptCaseProgramChanged || case_code == kPromptCasePreService)
    return PromptAnswer::kAllowAsRule;
  if (case_code == kPromptCaseNotification) return PromptAnswer::kDismiss;
  if (case_code == kPromptCaseInvisible || case_code == kPromptCaseParentGone)
    return PromptAnswer::kAllowOnce;
  return PromptAnswer::kNone;
}

// In the normal case only options 0 stores a blocking rule. With options 1, which a set
// trust_choice produces, Allow would store a rule but Deny blocks just once; with 2 both answers
// hold once.
PromptAnswer DenyAnswer(std::string_view case_code, std::int32_t options) {
  if (case_code == kPromptCaseNormal)
    return options == 0 ? PromptAnswer::kDisallowAsRule : PromptAnswer::kDisallowOnce;
  // None of these cases leaves a blocking rule behind, whatever the options say.
  if (case_code == kPromptCaseProgramChanged || case_code == kPromptCasePreService ||
      case_code == kPromptCaseInvisible || case_code == kPromptCaseParentGone)
    return PromptAnswer::kDisallowOnce;
  if (case_code == kPromptCaseNotification) return PromptAnswer::kDismiss;
  return PromptAnswer::kNone;
}
