// Owner of the precompiled GoogleTest header that every test program reuses;
// it holds no tests of its own.
#include <gtest/gtest.h>
