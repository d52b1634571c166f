// Every test program carries this: fontconfig keeps its configuration for
// the life of the process and never frees it, so any test that lays out
// text would be reported by LeakSanitizer for a leak that is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
