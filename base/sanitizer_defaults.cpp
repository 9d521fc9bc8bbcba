// The sanitized build's run-time defaults, linked into each of its executables.
//
// GCC 12's interceptor of __tls_get_addr takes a dynamic TLS block that starts 16 bytes past a page boundary for one
// with the header glibc dropped in 2.25, and reads the words before it as the block's bounds. The leak check at exit
// then scans a made-up range and dies ("Tracer caught signal 11"), whatever the program did. The libraries we open
// on first use (OpenSSL, libssh, the Secret Service) keep their thread-local data in such blocks, one per thread, so
// a test process crashed this way now and then. Without the interceptor the blocks are still found through the
// threads' own TLS, which the leak check scans.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
