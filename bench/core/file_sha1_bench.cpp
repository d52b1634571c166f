// Throughput of the file SHA-1: the compression function over in-memory
// buffers, and whole files through DigestFile (the page cache keeps the
// file warm after the first pass, so this measures hashing plus reads).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/util/file_sha1.h"

namespace {

constexpr std::size_t kBufferBytes = 1 << 20;
constexpr std::size_t kFileBytes = 8 << 20;

void BM_AddData(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(kBufferBytes);
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 131);
  CFileSha1 sha;
  for (auto _ : state) {
    sha.AddData(buffer.data(), buffer.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBufferBytes);
}
BENCHMARK(BM_AddData);

void BM_DigestFile(benchmark::State& state) {
  std::string path = "/tmp/rlx-sha1-bench.XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) {
    state.SkipWithError("cannot create the temporary file");
    return;
  }
  std::vector<std::uint8_t> chunk(kBufferBytes);
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i * 131);
  bool written = true;
  for (std::size_t done = 0; done < kFileBytes && written; done += chunk.size())
    written = write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
  close(fd);

  if (!written) state.SkipWithError("cannot write the temporary file");
  for (auto _ : state) {
    if (!written) break;
    CFileSha1 sha;
    if (!sha.DigestFile(path)) {
      state.SkipWithError("DigestFile failed");
      break;
    }
    sha.Finish();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileBytes);
  unlink(path.c_str());
}
BENCHMARK(BM_DigestFile)->Unit(benchmark::kMillisecond);

}  // namespace
