// The folder walk of the program searches over a generated tree of 200,000
// files in 20,000 folders, up to 12 deep, with a warm cache: files per
// second, and how long a stop set from another thread takes to end the
// walk. The tree is made once in the temporary folder and removed at exit.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include "bench/support/bounded_wait.h"
#include "bench/support/walk_tree.h"
#include "platform/fs/folder_walk.h"

namespace {

struct Tree {
  Tree() {
    root = std::filesystem::temp_directory_path() / ("rlx_walk_bench_" + std::to_string(::getpid()));
    rlx_bench::MakeWalkTree(root);
    host_root = root.string() + "/";
  }
  ~Tree() {
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }
  std::filesystem::path root;
  std::string host_root;
};

Tree& TheTree() {
  static Tree tree;
  return tree;
}

void BM_WalkTree(benchmark::State& state) {
  const std::string& root = TheTree().host_root;
  std::atomic<bool> stop{false};
  std::int64_t files = 0;
  platform::FolderVisitor visitor;
  visitor.on_file = [&](const std::string&, std::string_view) { ++files; };
  platform::WalkFolders(root, stop, visitor);  // warms the cache
  files = 0;
  for (auto _ : state) platform::WalkFolders(root, stop, visitor);
  state.counters["files"] = static_cast<double>(files) / static_cast<double>(state.iterations());
  state.counters["files_per_s"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkTree)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the stop set by another thread to the walk's return.
void BM_StopLatency(benchmark::State& state) {
  const std::string& root = TheTree().host_root;
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> files{0};
    platform::FolderVisitor visitor;
    visitor.on_file = [&](const std::string&, std::string_view) { ++files; };
    std::chrono::steady_clock::time_point ended;
    std::thread walker([&] {
      platform::WalkFolders(root, stop, visitor);
      ended = std::chrono::steady_clock::now();
    });
    const bool under_way = rlx_bench::SpinWithin([&] { return files >= 50000; });
    const auto set = std::chrono::steady_clock::now();
    stop = true;
    walker.join();
    if (!under_way) {
      state.SkipWithError("the walk never reached 50,000 files");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(ended - set).count());
  }
}
BENCHMARK(BM_StopLatency)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(5);

}  // namespace
