// Connection records in their stored form, as "reports.log" holds them: the
// input is the file's content, read record by record as the log loader
// does. Every record that reads whole must write back to the very bytes it
// was read from.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/monitor/conn_record.h"
#include "fuzz/support/fuzz_prefix.h"
#include "platform/fs/file.h"

namespace {

std::string ScratchPath(const char* name) { return (rlx_fuzz::FuzzPrefix() / name).string(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rlx_fuzz::FuzzPrefix();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string input_path = ScratchPath("records.in");
  static const std::string output_path = ScratchPath("records.out");
  rlx_fuzz::WriteInputFile(input_path, data, size);
  platform::File in;
  if (in.Open(input_path, platform::OpenMode::kRead) != platform::kSuccess) abort();
  platform::File out;
  if (out.Open(output_path, platform::OpenMode::kCreateAlways) != platform::kSuccess) abort();
  std::size_t whole = 0;  // bytes of the records read whole
  for (;;) {
    CConnRecord record;
    if (!record.Read(in)) break;
    if (!record.Write(out)) abort();
    whole += CConnRecord::kFixedStoredSize + record.application_path.size();
    if (whole > size) abort();
  }
  out.Close();

  platform::File written;
  if (written.Open(output_path, platform::OpenMode::kRead) != platform::kSuccess) abort();
  std::vector<std::uint8_t> bytes(whole + 1);
  std::size_t read = 0;
  if (written.Read(bytes.data(), bytes.size(), &read) != platform::kSuccess || read != whole) abort();
  if (whole != 0 && std::memcmp(bytes.data(), data, whole) != 0) abort();
  return 0;
}
