// The settings store over a file that holds garbage: whatever the file holds,
// reading it is no failure, and values written afterwards are stored and read
// back, so the program keeps its settings working.

#include "TempDir.h"
#include "foundation/Failure.h"
#include "foundation/QSettingsStore.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

struct GarbageCase {
    const char* name;
    std::string bytes;
};

// The fixed seed makes these 4096 bytes the same on every run. Each byte is the top 8 bits of the
// state.
std::string binaryNoise()
{
    std::string noise;
    unsigned state = 12345;
    for (int i = 0; i < 4096; ++i) {
        state = state * 1103515245U + 12345U;
        noise.push_back(static_cast<char>(state >> 24));
    }
    return noise;
}

const GarbageCase kGarbage[] = {
    { "BinaryNoise", binaryNoise() },
    { "NulBytesInsideTheSection", std::string("[Quorvane]\nLoads=4\0\0\0garbage\nLastFolder=/x\0/y\n", 46) },
    { "UnclosedSectionHeader", "[Quorvane\nLoads=3\n" },
    { "KeyWithoutValueOrEquals", "[Quorvane]\nLoads\n=\n==\nSnapshot\n" },
    { "NotUtf8Everywhere", "[Quo\xff\xfevane]\n\xc3(=\xe2\x82\n[Quorvane]\nLoads=\xff\xff\n" },
    { "BrokenEscapes", "[Quorvane]\nLoads=\"unterminated\nSnapshot=@ByteArray(\nLastFolder=@Variant(\\0\\0\\0\\x7f\n" },
    { "HugeLine", "[Quorvane]\nLoads=" + std::string(1 << 20, '9') + "\n" },
    { "OnlyTheUtf8Mark", "\xEF\xBB\xBF" },
};

class SettingsGarbage : public ::testing::TestWithParam<GarbageCase> {
protected:
    test::TempDir dir;
};

TEST_P(SettingsGarbage, IsNoFailureAndTheNextWriteRewritesTheFile)
{
    const std::string path = dir.write("Marlowen.ini", GetParam().bytes);
    QSettingsStore store(QString::fromStdString(path));
    // Any stored value may come back, or the default; the only requirement is that reading does
    // not throw.
    for (const char* key : { "Loads", "Snapshot", "LastFolder", "Phone Length0" })
        EXPECT_NO_THROW(store.read(key, "default")) << key;
    ASSERT_NO_THROW(store.write("Loads", "5"));
    ASSERT_NO_THROW(store.write("Phone Length0", "1"));
    // A fresh store on the same path reads the written values back, so each write left the file in
    // a readable form whatever it held before.
    QSettingsStore again(QString::fromStdString(path));
    EXPECT_EQ(again.read("Loads", "0"), "5");
    EXPECT_EQ(again.read("Phone Length0", "0"), "1");
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsGarbage, ::testing::ValuesIn(kGarbage), [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace qv
