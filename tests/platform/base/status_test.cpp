#include "platform/base/status.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace platform {
namespace {

// Every constant status.h declares, read from the header itself, so a code
// added later without a text fails here.
std::map<std::string, Status> DeclaredStatuses() {
  std::ifstream in(RLX_STATUS_HEADER);
  std::stringstream text;
  text << in.rdbuf();
  const std::string header = text.str();
  // Lines "inline constexpr Status kName = 123;", read by hand: GCC 12 warns
  // falsely inside <regex> under ASan.
  constexpr std::string_view kLead = "inline constexpr Status k";
  std::map<std::string, Status> statuses;
  std::istringstream lines(header);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(kLead, 0) != 0) continue;
    const std::size_t equals = line.find(" = ", kLead.size());
    if (equals == std::string::npos) continue;
    const std::size_t digits = equals + 3;
    std::size_t end = digits;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    if (end == digits || end >= line.size() || line[end] != ';') continue;
    statuses[line.substr(kLead.size() - 1, equals - (kLead.size() - 1))] =
        static_cast<Status>(std::stoul(line.substr(digits, end - digits)));
  }
  return statuses;
}

bool HasLetters(const std::string& text) {
  for (char c : text) {
    if (std::isalpha(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// A message that names a failure must say what failed: no bare number, no
// "Error 31.", and never the success text or "not an error".
TEST(StatusTest, EveryDeclaredStatusHasItsOwnText) {
  const std::map<std::string, Status> statuses = DeclaredStatuses();
  ASSERT_GE(statuses.size(), 30u) << "the header's declarations were not found";
  std::map<std::string, std::string> seen;
  for (const auto& [name, status] : statuses) {
    const std::string text = StatusText(status);
    SCOPED_TRACE(name + " = " + std::to_string(status) + ": " + text);
    EXPECT_TRUE(HasLetters(text));
    EXPECT_NE(text, "Error " + std::to_string(status) + ".");
    EXPECT_EQ(text.find("not an error"), std::string::npos);
    if (status != kSuccess) {
      EXPECT_NE(text, StatusText(kSuccess));
    }
    EXPECT_TRUE(seen.emplace(text, name).second) << "the same text as " << seen[text];
  }
  EXPECT_EQ(StatusText(4242), "Error 4242.") << "a number from elsewhere is still shown";
}

// The host's errors that a person must be able to tell apart reach them
// under a status whose text names the cause.
TEST(StatusTest, HostErrorsKeepTheirCause) {
  struct Case {
    int error_number;
    const char* text;
  };
  const Case cases[] = {
      {ENOSPC, "There is not enough space on the disk."},
      {EDQUOT, "Not enough quota is available to process this command."},
      {EFBIG, "The file size exceeds the limit allowed and cannot be saved."},
      {EIO, "The request could not be performed because of an I/O device error."},
      {EMFILE, "The system cannot open the file."},
      {EACCES, "Access is denied."},
      {EROFS, "Access is denied."},
      {ENOENT, "The system cannot find the file specified."},
      {0, "The operation completed successfully."},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusText(StatusFromErrno(c.error_number)), c.text) << c.error_number;
  EXPECT_EQ(StatusFromErrno(ENOSPC), kErrorDiskFull);
}

}  // namespace
}  // namespace platform
