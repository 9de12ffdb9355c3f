// How the program's allocator (jemalloc, see CMakeLists.txt) gives memory back: a thread of its
// own returns freed pages to the system half a second after they were last used, so the memory
// of thousands of closed connections leaves the resident size instead of staying for good.
extern "C" {
// Read by jemalloc at start-up; the MALLOC_CONF environment variable still overrides it.
extern const char* const malloc_conf;
const char* const malloc_conf = "background_thread:true,dirty_decay_ms:500,muzzy_decay_ms:0";
}
