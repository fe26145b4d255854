// Owner of the precompiled header that every fuzz harness reuses; it holds no
// code of its own.
#include <cstdint>
