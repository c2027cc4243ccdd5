/*
 * Checks that ResultRowStore gives back every appended text unchanged, whether or not pack can
 * hold it in a 64-bit value and a tag. It also checks that overwriting, erase and keepOnly leave
 * the other rows and their order intact. Rows here count from 0, and bytesHeld shows whether
 * storage freed by an erased row is used again.
 */
#include "commands/ResultRowStore.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qv {
namespace {

using Rows = std::vector<std::string>;

struct TextCase {
    const char* name;
    std::string text;
    bool packed;
};

class RowStoreTexts : public ::testing::TestWithParam<TextCase> { };

TEST_P(RowStoreTexts, GivesBackEveryTextExactly)
{
    const std::string& text = GetParam().text;
    std::uint64_t value = 0;
    std::uint8_t tag = 0;
    // In the table pack accepts digit-only texts of up to 20 digits, among them the empty text,
    // leading zeros and a 20-digit value past the 64-bit range. It refuses 21 digits, signs,
    // blanks, letters, non-ASCII bytes, an embedded NUL and a long text.
    EXPECT_EQ(ResultRowStore::pack(text, value, tag), GetParam().packed);

    ResultRowStore store;
    store.append("before");
    store.append(text);
    store.append("5551234567");
    EXPECT_EQ(store.text(1), text);
    EXPECT_EQ(store.text(0), "before");
    EXPECT_EQ(store.text(2), "5551234567");
    // Overwriting in either direction keeps the other rows.
    store.setText(1, "12345");
    EXPECT_EQ(store.text(1), "12345");
    store.setText(1, text);
    EXPECT_EQ(store.text(1), text);
    store.setText(0, text);
    EXPECT_EQ(store.text(0), text);
    EXPECT_EQ(store.text(1), text);
}

INSTANTIATE_TEST_SUITE_P(Texts, RowStoreTexts,
    ::testing::Values(TextCase { "Empty", "", true }, TextCase { "OneDigit", "0", true },
        TextCase { "LeadingZeros", "00012", true }, TextCase { "Eleven", "15551234567", true },
        TextCase { "NineteenNines", std::string(19, '9'), true },
        TextCase { "TwentyNines", std::string(20, '9'), true }, TextCase { "TwentyZeros", std::string(20, '0'), true },
        TextCase { "TwentyAboveSixtyFourBits", "18446744073709551616", true },
        TextCase { "TwentyOne", std::string(21, '1'), false }, TextCase { "Letters", "abc", false },
        TextCase { "DigitsThenLetter", "555123456x", false }, TextCase { "Signed", "-12345", false },
        TextCase { "Spaced", " 12345", false }, TextCase { "NonAscii", "caf\xc3\xa9", false },
        TextCase { "EmbeddedNul",
            std::string("12\0"
                        "34",
                5),
            false },
        TextCase { "Long", std::string(5000, 'z'), false }),
    [](const auto& p) { return std::string(p.param.name); });

TEST(RowStore, EraseAndKeepOnlyKeepTheOrderAndReuseSideSlots)
{
    ResultRowStore store;
    const Rows texts { "1111111111", "other one", "2222222222", "other two", "33333", "other three" };
    for (const std::string& t : texts)
        store.append(t);
    store.erase(1);
    // After erase(1) the rows are 1111111111, 2222222222, other two, 33333, other three; the mask
    // keeps rows 0, 2 and 3.
    store.keepOnly({ true, false, true, true, false });
    ASSERT_EQ(store.size(), 3u);
    EXPECT_EQ(store.text(0), "1111111111");
    EXPECT_EQ(store.text(1), "other two");
    EXPECT_EQ(store.text(2), "33333");
    const std::size_t held = store.bytesHeld();
    // Each round appends and then erases a text that pack refuses. Staying within a 64-byte margin
    // over a thousand rounds shows that the slot freed by each erase is taken again.
    for (int round = 0; round < 1000; ++round) {
        store.append("another text");
        store.erase(store.size() - 1);
    }
    EXPECT_LE(store.bytesHeld(), held + 64) << "freed side slots are reused";
    store.clear();
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(store.bytesHeld(), 0u);
}

} // namespace
} // namespace qv
