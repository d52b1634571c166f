/*
 * Builds the crash text without touching the heap. FormatCrashReport sends each piece through one
 * FixedText over the caller's buffer, which keeps the text terminated after every step and
 * silently cuts it when full. CrashTypeText uses the same class over a small buffer of its caller
 * for codes that have no name here.
 */
#include "console/app/crash_report.h"

#include <cstdint>

namespace {

// Appends to a fixed buffer; what does not fit is dropped.
class FixedText {
 public:
  FixedText(char* out, std::size_t size) : out_(out), size_(size) {
    if (size_ > 0) out_[0] = '\0';
  }
  // The loop keeps one byte back for the terminator: a buffer of 9 takes at most 8 characters.
  // With a size of 0 nothing is written at all.
  void Add(const char* text) {
    while (*text != '\0' && length_ + 1 < size_) out_[length_++] = *text++;
    if (size_ > 0) out_[length_] = '\0';
  }
  // `value` in hexadecimal, at least `digits` digits.
  void Hex(std::uint64_t value, int digits, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char reversed[17];
    int n = 0;
    // Digits come out lowest first and are turned round below: 0x2B with `digits` 4 gives B, 2,
    // then two padding zeros, and so "002B". The do-while makes a value of 0 yield one digit, and
    // 16 digits cover all 64 bits.
    do {
      reversed[n++] = set[value & 0xF];
      value >>= 4;
    } while (value != 0 && n < 16);
    while (n < digits && n < 16) reversed[n++] = '0';
    char text[17];
    for (int i = 0; i < n; ++i) text[i] = reversed[n - 1 - i];
    text[n] = '\0';
    Add(text);
  }
  void Register(const char* label, std::uint64_t value, int digits) {
    Add(label);
    Add("=0x");
    Hex(value, digits, true);
  }
  std::size_t length() const { return length_; }

 private:
  char* out_;
  std::size_t size_;
  // Stays below size_ whenever size_ is not 0, so out_[length_] is a valid place for the
  // terminator.
  std::size_t length_ = 0;
};

}  // namespace

// The result is either a literal or `out` itself, so callers must use the returned pointer and
// keep `out` alive as long as they read it.
const char* CrashTypeText(std::uint32_t exception_code, char* out) {
  switch (exception_code) {
    case platform::kExceptionAccessViolation:
      return "Access Violation";
    case platform::kExceptionInPageError:
      return "Page Error";
    case platform::kExceptionFltInvalidOperation:
      return "FPU Invalid Op";
    case platform::kExceptionStackOverflow:
      return "Stack Overflow";
    default: {
      // Eight hexadecimal digits hold any 32-bit code, and the ninth byte is the terminator;
      // 0xC000001D becomes "c000001d".
      FixedText text(out, 9);
      text.Hex(exception_code, 1, false);
      return out;
    }
  }
}

std::size_t FormatCrashReport(const platform::CrashInfo& info, const CrashVersions& versions, char* out,
                              std::size_t size) {
  FixedText text(out, size);
  if (info.low_memory) text.Add("You are out of memory - please increase the size of your virtual memory\r\n");
  char code[9];
  text.Add("Sorry, an unknown error occured.\r\nType: ");
  text.Add(CrashTypeText(info.exception_code, code));
  text.Add(", Address: 0x");
  // Addresses are not padded, so a null address reads "0x0".
  text.Hex(info.fault_address, 1, false);
  text.Add("\r\nStack:\r\n");
  for (std::uintptr_t address : info.stack) {
    text.Add("     0x");
    text.Hex(address, 1, false);
    text.Add("\r\n");
  }
  // The 32-bit layout with the 64-bit registers: DS and ES are not saved
  // in 64-bit mode, R8 to R15 have a line of their own.
  const platform::CrashRegisters& r = info.registers;
  text.Add("Registers:\r\n     ");
  text.Register("RAX", r.rax, 16);
  text.Register(" RBX", r.rbx, 16);
  text.Register(" RCX", r.rcx, 16);
  text.Register(" RDX", r.rdx, 16);
  text.Register(" RDI", r.rdi, 16);
  text.Register(" RSI", r.rsi, 16);
  text.Add("\r\n      ");
  text.Register("R8", r.r8, 16);
  text.Register("  R9", r.r9, 16);
  text.Register(" R10", r.r10, 16);
  text.Register(" R11", r.r11, 16);
  text.Register(" R12", r.r12, 16);
  text.Register(" R13", r.r13, 16);
  text.Register(" R14", r.r14, 16);
  text.Register(" R15", r.r15, 16);
  text.Add("\r\n      ");
  // The digit count is a minimum: a value that needs more than 8 digits is still printed whole.
  text.Register("FS", r.fs, 8);
  text.Register("  GS", r.gs, 8);
  text.Register(" RBP", r.rbp, 16);
  text.Add("\r\n      ");
  text.Register("CS", r.cs, 8);
  text.Register(" RIP", r.rip, 16);
  text.Register("  SS", r.ss, 8);
  text.Register(" RSP", r.rsp, 16);
  text.Register(" Flags", r.flags, 8);
  // These lines come last, so a report too long for the buffer loses them first. The three
  // pointers must not be null, since Add reads through them; an unknown version is an empty
  // string.
  text.Add("\r\nApp Version: ");
  text.Add(versions.app);
  text.Add("\r\nDriver Version: ");
  text.Add(versions.driver);
  text.Add("\r\nService Version: ");
  text.Add(versions.service);
  text.Add("\r\n");
  // Counts the characters actually stored, without the terminator, so the crash handler can pass
  // it on as the number of bytes to write.
  return text.length();
}
