// LeakSanitizer in GCC 12 guesses the extent of each dynamic TLS block from a
// glibc 2.19 allocation header; on glibc 2.36 the guess can be garbage, and its
// tracer then crashes at exit and fails a test that passed. Every GL test meets
// it through the TLS of Mesa's shader JIT on the main thread. Our code keeps
// nothing in thread-local storage, so turning the guess off hides no leak of ours.
// Linked into every test executable (the support library is an object library).
extern "C" const char* __lsan_default_options() { return "intercept_tls_get_addr=0"; }
