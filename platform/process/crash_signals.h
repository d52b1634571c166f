// Fatal processor signals turned into one call of the program's crash
// reporter, the stand-in for a structured-exception translator and the
// exception record and processor context it receives. The reporter runs in
// a signal handler on an alternate stack (so a stack overflow can still be
// reported), and may only use async-signal-safe calls: the helpers below,
// and its own code that neither allocates nor locks. When it returns, the
// signal's default action ends the process, which frees every lock and
// socket the kernel holds for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The host platform's exception codes the system names its reports by.
inline constexpr std::uint32_t kExceptionAccessViolation = 0xC0000005;
inline constexpr std::uint32_t kExceptionInPageError = 0xC0000006;
inline constexpr std::uint32_t kExceptionIllegalInstruction = 0xC000001D;
inline constexpr std::uint32_t kExceptionFltInvalidOperation = 0xC0000090;
inline constexpr std::uint32_t kExceptionFltDivideByZero = 0xC000008E;
inline constexpr std::uint32_t kExceptionIntDivideByZero = 0xC0000094;
inline constexpr std::uint32_t kExceptionIntOverflow = 0xC0000095;
inline constexpr std::uint32_t kExceptionStackOverflow = 0xC00000FD;
inline constexpr std::uint32_t kExceptionFatalAppExit = 0x40000015;  // abort()

inline constexpr int kCrashStackSlots = 10;

// The x86-64 registers at the fault.
struct CrashRegisters {
  std::uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rdi = 0, rsi = 0, rbp = 0, rsp = 0, rip = 0;
  std::uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
  std::uint64_t flags = 0;
  std::uint16_t cs = 0, fs = 0, gs = 0, ss = 0;
};

struct CrashInfo {
  int signal = 0;
  int code = 0;                       // the signal's si_code
  std::uint32_t exception_code = 0;   // the host platform's code, from signal and si_code
  std::uintptr_t fault_address = 0;   // si_addr: the memory address, or the instruction for SIGILL/SIGFPE
  // Return addresses found on the stack from the stack pointer up: values
  // of writable stack slots that point into executable mappings (not into
  // writable ones), the first three taken as they are, later ones only in
  // the user half of the address space; zeros when fewer were found.
  std::uintptr_t stack[kCrashStackSlots] = {};
  CrashRegisters registers;
  // Free memory and swap together are below 8 MiB.
  bool low_memory = false;
};

// Async-signal-safe only.
using CrashReporter = void (*)(const CrashInfo& info);

// Installs `reporter` for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an
// alternate stack of the calling thread (other threads that crash run it
// on their own stack). Keeps the previous handlers. False when the
// alternate stack or a handler cannot be set. One reporter per process.
bool InstallCrashSignals(CrashReporter reporter);

// Puts the previous handlers back (the alternate stack stays).
void RestoreCrashSignals();

// ---- async-signal-safe helpers for reporters

// Creates or empties the host file `host_path` (mode 0660, the prefix's
// group's) and writes `size` bytes of `data`. False on any failure.
bool SignalSafeWriteFile(const char* host_path, const char* data, std::size_t size);

// Starts `argv[0]` (a host path) with `argv` and `envp` (NULL-terminated
// arrays prepared before the crash), without waiting for it; the child
// shares nothing with this process but the environment given. False when
// no child could be made.
bool SignalSafeSpawn(const char* const* argv, const char* const* envp);

}  // namespace platform
