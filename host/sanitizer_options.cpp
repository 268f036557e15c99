// AddressSanitizer settings for the desktop executables. The web engine's browser side
// runs inside this process and is not built for ASan: its sized deletes trip the
// new/delete type check, and it (with fontconfig and the GL stack) keeps allocations
// alive until exit by design. Both checks are turned off here so that ASan keeps
// guarding this project's own code in the host; the unit tests keep every check.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }
#endif
