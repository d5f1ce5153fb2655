// Under ThreadSanitizer: umockdev's testbed runs a worker thread of its own
// (GLib/GIO, not instrumented) whose sockets and directories free descriptor
// numbers that our threads then reuse. GLib synchronises through raw futexes,
// which ThreadSanitizer cannot see, so it reports each such reuse as a race
// between that worker and us. Reports with a frame inside these libraries are
// dropped. umockdev's preload library is deliberately not listed: every
// access of ours to the faked /dev node passes through it, and races among
// our own threads on that descriptor must still show.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libglib-2.0.so.0\n"
           "race:libgio-2.0.so.0\n"
           "race:libumockdev.so.0\n";
}
#endif
