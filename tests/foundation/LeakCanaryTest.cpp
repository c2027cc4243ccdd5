// Proves that the sanitizer build really catches leaks: this test leaks on
// purpose, and ctest passes it only when LeakSanitizer reports the leak. If
// leak detection were ever switched off (or suppressed too broadly), this
// test would fail.

#include <gtest/gtest.h>

namespace {

int* volatile g_lost = nullptr;

TEST(LeakCanary, LeaksOneBlock)
{
    g_lost = new int[16] { 7 };
    EXPECT_EQ(g_lost[0], 7);
    g_lost = nullptr; // the only pointer to the block is gone
}

} // namespace
