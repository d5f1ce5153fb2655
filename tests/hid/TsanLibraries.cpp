// Under ThreadSanitizer: umockdev's testbed runs a worker thread of its own
// (GLib/GIO, not instrumented) whose sockets and directories free descriptor
// numbers that our threads then reuse. GLib synchronises through raw futexes,
// which ThreadSanitizer cannot see, so it reports each such reuse as a race
// between that worker and us. Reports with a frame inside these libraries are
// dropped; races among our own threads still show.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libglib-2.0.so.0\n"
           "race:libgio-2.0.so.0\n"
           "race:libumockdev.so.0\n"
           "race:libumockdev-preload.so.0\n";
}
#endif
