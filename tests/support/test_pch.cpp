// Owner of a precompiled GoogleTest header that test programs reuse; it holds
// no tests of its own.
#include <gtest/gtest.h>
