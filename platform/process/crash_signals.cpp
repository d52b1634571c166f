#include "platform/process/crash_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/fs/prefix.h"

namespace platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
// Big enough for the reporter and the maps buffer's parser frames.
constexpr std::size_t kAltStackSize = 256 * 1024;
// The top of the user half of the x86-64 address space.
constexpr std::uintptr_t kUserSpaceEnd = 0x0000800000000000ull;

CrashReporter g_reporter = nullptr;
struct sigaction g_previous[kSignalCount];
bool g_installed = false;
alignas(16) char g_alt_stack[kAltStackSize];

// /proc/self/maps read in the handler: at most this many ranges of each
// kind are kept.
constexpr int kMaxRanges = 512;
struct Range {
  std::uintptr_t start, end;
};
Range g_writable[kMaxRanges];
Range g_executable[kMaxRanges];
int g_writable_count = 0;
int g_executable_count = 0;
char g_maps_buffer[64 * 1024];

std::uintptr_t ParseHex(const char*& p, const char* end) {
  std::uintptr_t value = 0;
  while (p < end) {
    const char c = *p;
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) break;
    value = value * 16 + static_cast<std::uintptr_t>(digit);
    ++p;
  }
  return value;
}

// Reads the process's mappings with open/read only; the lines are
// "start-end perms ...". A mapping beyond the buffer is not seen.
void ReadMappings() {
  g_writable_count = g_executable_count = 0;
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::size_t length = 0;
  while (length < sizeof g_maps_buffer) {
    const ssize_t got = ::read(fd, g_maps_buffer + length, sizeof g_maps_buffer - length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    length += static_cast<std::size_t>(got);
  }
  ::close(fd);
  const char* p = g_maps_buffer;
  const char* end = g_maps_buffer + length;
  while (p < end) {
    const char* line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (line_end == nullptr) break;  // a cut last line is not used
    Range range{};
    range.start = ParseHex(p, line_end);
    if (p < line_end && *p == '-') ++p;
    range.end = ParseHex(p, line_end);
    if (p + 4 < line_end && *p == ' ') {
      const bool writable = p[2] == 'w';
      const bool executable = p[3] == 'x';
      if (writable && g_writable_count < kMaxRanges) g_writable[g_writable_count++] = range;
      if (executable && !writable && g_executable_count < kMaxRanges) g_executable[g_executable_count++] = range;
    }
    p = line_end + 1;
  }
}

bool InRanges(const Range* ranges, int count, std::uintptr_t address) {
  for (int i = 0; i < count; ++i) {
    if (address >= ranges[i].start && address < ranges[i].end) return true;
  }
  return false;
}

// Reads every stack slot from the stack pointer up, redzones of sanitizer
// builds included: that is the walk's purpose, and each slot was checked
// to lie in a writable mapping.
__attribute__((no_sanitize("address"))) void WalkStack(std::uintptr_t sp, CrashInfo* info) {
  int kept = 0;
  std::uintptr_t slot = sp & ~static_cast<std::uintptr_t>(7);
  while (kept < kCrashStackSlots && InRanges(g_writable, g_writable_count, slot) &&
         InRanges(g_writable, g_writable_count, slot + sizeof(std::uintptr_t) - 1)) {
    const std::uintptr_t value = *reinterpret_cast<const std::uintptr_t*>(slot);
    if (!InRanges(g_writable, g_writable_count, value) && InRanges(g_executable, g_executable_count, value) &&
        (kept < 3 || value < kUserSpaceEnd)) {
      info->stack[kept++] = value;
    }
    slot += sizeof(std::uintptr_t);
  }
}

// MemAvailable + SwapFree of /proc/meminfo below 8 MiB.
bool LowMemory() {
  char buffer[4096];
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (got <= 0) return false;
  buffer[got] = '\0';
  unsigned long long total_kib = 0;
  bool found = false;
  for (const char* key : {"MemAvailable:", "SwapFree:"}) {
    const char* at = std::strstr(buffer, key);
    if (at == nullptr) continue;
    at += std::strlen(key);
    while (*at == ' ') ++at;
    unsigned long long value = 0;
    while (*at >= '0' && *at <= '9') value = value * 10 + static_cast<unsigned>(*at++ - '0');
    total_kib += value;
    found = true;
  }
  return found && total_kib < 8 * 1024;
}

std::uint32_t ExceptionCode(int signal, int code, std::uintptr_t fault, std::uintptr_t sp) {
  switch (signal) {
    case SIGSEGV:
      // A fault within the guard area just below the stack pointer is the
      // stack running out.
      if (fault < sp && sp - fault <= 64 * 1024) return kExceptionStackOverflow;
      return kExceptionAccessViolation;
    case SIGBUS:
      return kExceptionInPageError;
    case SIGILL:
      return kExceptionIllegalInstruction;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV:
          return kExceptionIntDivideByZero;
        case FPE_INTOVF:
          return kExceptionIntOverflow;
        case FPE_FLTDIV:
          return kExceptionFltDivideByZero;
        default:
          return kExceptionFltInvalidOperation;
      }
    default:
      return kExceptionFatalAppExit;
  }
}

void OnFatalSignal(int signal, siginfo_t* si, void* context) {
  static CrashInfo info;
  info = CrashInfo{};
  info.signal = signal;
  info.code = si != nullptr ? si->si_code : 0;
  info.fault_address = si != nullptr ? reinterpret_cast<std::uintptr_t>(si->si_addr) : 0;
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (uc != nullptr) {
    const greg_t* g = uc->uc_mcontext.gregs;
    CrashRegisters& r = info.registers;
    r.rax = static_cast<std::uint64_t>(g[REG_RAX]);
    r.rbx = static_cast<std::uint64_t>(g[REG_RBX]);
    r.rcx = static_cast<std::uint64_t>(g[REG_RCX]);
    r.rdx = static_cast<std::uint64_t>(g[REG_RDX]);
    r.rdi = static_cast<std::uint64_t>(g[REG_RDI]);
    r.rsi = static_cast<std::uint64_t>(g[REG_RSI]);
    r.rbp = static_cast<std::uint64_t>(g[REG_RBP]);
    r.rsp = static_cast<std::uint64_t>(g[REG_RSP]);
    r.rip = static_cast<std::uint64_t>(g[REG_RIP]);
    r.r8 = static_cast<std::uint64_t>(g[REG_R8]);
    r.r9 = static_cast<std::uint64_t>(g[REG_R9]);
    r.r10 = static_cast<std::uint64_t>(g[REG_R10]);
    r.r11 = static_cast<std::uint64_t>(g[REG_R11]);
    r.r12 = static_cast<std::uint64_t>(g[REG_R12]);
    r.r13 = static_cast<std::uint64_t>(g[REG_R13]);
    r.r14 = static_cast<std::uint64_t>(g[REG_R14]);
    r.r15 = static_cast<std::uint64_t>(g[REG_R15]);
    r.flags = static_cast<std::uint64_t>(g[REG_EFL]);
    // cs, gs, fs and (on kernels that save it) ss, 16 bits each.
    const auto segments = static_cast<std::uint64_t>(g[REG_CSGSFS]);
    r.cs = static_cast<std::uint16_t>(segments);
    r.gs = static_cast<std::uint16_t>(segments >> 16);
    r.fs = static_cast<std::uint16_t>(segments >> 32);
    r.ss = static_cast<std::uint16_t>(segments >> 48);
  }
  info.exception_code = ExceptionCode(signal, info.code, info.fault_address, info.registers.rsp);
  ReadMappings();
  WalkStack(static_cast<std::uintptr_t>(info.registers.rsp), &info);
  info.low_memory = LowMemory();
  if (g_reporter != nullptr) g_reporter(info);
  // SA_RESETHAND gave the signal its default action back: returning runs
  // the faulting instruction again, which ends the process; a raised or
  // sent signal is raised again to the same end.
  if (si == nullptr || si->si_code <= 0 || signal == SIGABRT) ::raise(signal);
}

}  // namespace

bool InstallCrashSignals(CrashReporter reporter) {
  stack_t stack{};
  stack.ss_sp = g_alt_stack;
  stack.ss_size = sizeof g_alt_stack;
  if (::sigaltstack(&stack, nullptr) != 0) return false;
  g_reporter = reporter;
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (::sigaction(kSignals[i], &action, g_installed ? nullptr : &g_previous[i]) != 0) return false;
  }
  g_installed = true;
  return true;
}

void RestoreCrashSignals() {
  if (!g_installed) return;
  for (std::size_t i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  g_installed = false;
  g_reporter = nullptr;
}

bool SignalSafeWriteFile(const char* host_path, const char* data, std::size_t size) {
  const int fd = ::open(host_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrefixFileMode);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t put = ::write(fd, data + written, size - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    written += static_cast<std::size_t>(put);
  }
  ::fsync(fd);
  ::close(fd);
  return written == size;
}

bool SignalSafeSpawn(const char* const* argv, const char* const* envp) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // A new session, so the report outlives the crashed process's group.
    ::setsid();
    ::execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(envp));
    ::_exit(127);
  }
  return true;
}

}  // namespace platform
