/*
 * Checks that PhoneScanner, fed a text chunk by chunk, reports exactly what PhoneCandidates gives
 * for the whole text once a length mask filters it. scanInChunks drives the scanner: one feed per
 * chunk, with the mask passed each time, then a single finish that flushes a run still open at the
 * end. expectedFor builds the reference in the same Found form the sink records. Random texts try
 * many chunkings under each mask, and hand-made edges place runs at 64-byte block ends, across
 * them, and past the stored-digit limit.
 */
#include "extract/PhoneScanner.h"

#include "extract/PhoneCandidates.h"

#include <gtest/gtest.h>
#include <random>

namespace qv {
namespace {

// digits is empty when a run is too long to store, while count still holds its true length, e.g.
// "" with 300.
struct Found {
    std::string digits;
    std::uint64_t count;
    bool operator==(const Found&) const = default;
};

// Lets gtest print a mismatch as "digits"/count instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Found& f)
{
    return os << '"' << f.digits << "\"/" << f.count;
}

// What PhoneCandidates of the whole text gives, filtered by the mask.
std::vector<Found> expectedFor(std::string_view text, LengthMask mask)
{
    std::vector<Found> out;
    for (const std::string& c : PhoneCandidates(text)) {
        // A run longer than kMaxRowDigits is kept, if its length is wanted, with empty digits and
        // its real length, which is how the scanner is expected to report it.
        if (wantsLength(mask, c.size()))
            out.push_back({ c.size() <= kMaxRowDigits ? c : std::string(), c.size() });
    }
    return out;
}

// Feeds text in chunks whose sizes come from chunkSizes, cycling.
std::vector<Found> scanInChunks(std::string_view text, LengthMask mask, const std::vector<std::size_t>& chunkSizes)
{
    std::vector<Found> out;
    PhoneScanner scanner;
    auto sink = [&](const PhoneCandidate& c) { out.push_back({ std::string(c.digits), c.digitCount }); };
    // chunkSizes must be non-empty and hold no zero: k modulo an empty size divides by zero, and a
    // zero chunk never advances at.
    std::size_t at = 0, k = 0;
    while (at < text.size()) {
        // The last chunk is clipped to what is left. For example, sizes {63, 64, 65} over 200
        // bytes feed 63, 64, 65, then 8.
        const std::size_t n = std::min(chunkSizes[k++ % chunkSizes.size()], text.size() - at);
        scanner.feed(text.substr(at, n), mask, sink);
        at += n;
    }
    // Without finish, a run that reaches the end of the text would never be reported. An empty
    // text is only finished, never fed.
    scanner.finish(mask, sink);
    return out;
}

std::string randomText(std::mt19937& rng, std::size_t length, std::string_view alphabet)
{
    // The alphabet must be non-empty, or the range's upper end wraps around.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text(length, ' ');
    for (char& c : text)
        c = alphabet[pick(rng)];
    return text;
}

struct MaskCase {
    const char* name;
    LengthMask mask;
};

class PhoneScannerMatchesReference : public ::testing::TestWithParam<MaskCase> { };

// The scanner must give exactly the filtered candidates of the whole text,
// whatever the chunk sizes: a run that straddles chunks is one candidate.
TEST_P(PhoneScannerMatchesReference, RandomTextsInRandomChunks)
{
    const LengthMask mask = GetParam().mask;
    // A fixed seed makes every round, and so any failure, repeat exactly.
    std::mt19937 rng(20210831);
    // Mostly phone characters and spaces, so that long runs and runs across
    // 64-byte blocks are common; letters, line breaks and non-ASCII end runs.
    const std::string_view alphabets[] = {
        "0123456789 .-(){}+\nab",
        "0123456789012345678901234567890123456789 .-(){}\nx",
        "0123456789 \xC3\xA9",
        "01 -x",
    };
    for (int round = 0; round < 400; ++round) {
        const std::string_view alphabet = alphabets[round % 4];
        // Lengths run from 0 to 700, so empty texts and texts spanning many blocks are both drawn.
        const std::string text = randomText(rng, std::uniform_int_distribution<std::size_t>(0, 700)(rng), alphabet);
        std::vector<std::size_t> chunks;
        for (int i = 0; i < 8; ++i)
            chunks.push_back(std::uniform_int_distribution<std::size_t>(1, round % 3 == 0 ? 7 : 200)(rng));
        ASSERT_EQ(scanInChunks(text, mask, chunks), expectedFor(text, mask)) << "text: " << text;
    }
}

// The mask "Nothing" must give no candidates at all. "OnlyLonger" sets just kLongerBit, so only
// runs past the stored limit should come out.
INSTANTIATE_TEST_SUITE_P(Masks, PhoneScannerMatchesReference,
    ::testing::Values(MaskCase { "TenAndEleven", lengthMaskOf({ 10, 11 }) },
        MaskCase { "EveryRowLength", kEveryRowLength }, MaskCase { "EveryCandidate", kEveryCandidate },
        MaskCase { "OnlyEmpty", lengthMaskOf({ 0 }) }, MaskCase { "OnlyFive", lengthMaskOf({ 5 }) },
        MaskCase { "OnlyTwenty", lengthMaskOf({ 20 }) }, MaskCase { "OnlyLonger", LengthMask { 1 } << kLongerBit },
        MaskCase { "Nothing", 0 }),
    [](const auto& p) { return std::string(p.param.name); });

struct EdgeCase {
    const char* name;
    std::string text;
    LengthMask mask;
    std::vector<Found> found;
};

class PhoneScannerEdges : public ::testing::TestWithParam<EdgeCase> { };

TEST_P(PhoneScannerEdges, WholeAndByteByByte)
{
    const EdgeCase& c = GetParam();
    // A single chunk of size + 1 is clipped to the whole text, so this is one feed.
    EXPECT_EQ(scanInChunks(c.text, c.mask, { c.text.size() + 1 }), c.found);
    EXPECT_EQ(scanInChunks(c.text, c.mask, { 1 }), c.found);
    // Sizes that cycle around 64 move block boundaries to a different offset in each chunk.
    EXPECT_EQ(scanInChunks(c.text, c.mask, { 63, 64, 65 }), c.found);
}

const std::string kTwentyDigits = "12345678901234567890";

// With 44 filler bytes, the twenty digits end exactly at byte 64. With 54, ten digits fall on each
// side of that byte. The 21-digit run must not match length 20. "555", 130 spaces and "1234567"
// join into one ten-digit candidate, and likewise across 200 hyphens.
INSTANTIATE_TEST_SUITE_P(Edges, PhoneScannerEdges,
    ::testing::Values(EdgeCase { "TwentyDigitsAtBlockEnd", std::string(44, 'x') + kTwentyDigits, lengthMaskOf({ 20 }),
                          { { kTwentyDigits, 20 } } },
        EdgeCase { "TwentyDigitsAcrossBlockEnd", std::string(54, 'x') + kTwentyDigits + "x", lengthMaskOf({ 20 }),
            { { kTwentyDigits, 20 } } },
        EdgeCase { "TwentyOneDigitsAreNotTwenty", "a" + kTwentyDigits + "1b", lengthMaskOf({ 20 }), {} },
        EdgeCase { "LongRunCountedNotStored", std::string(300, '7'), LengthMask { 1 } << kLongerBit, { { "", 300 } } },
        EdgeCase { "SpacesSpanningBlocksJoin", "555" + std::string(130, ' ') + "1234567", lengthMaskOf({ 10 }),
            { { "5551234567", 10 } } },
        EdgeCase { "SeparatorsSpanningBlocksJoin", "55512" + std::string(200, '-') + "34567", lengthMaskOf({ 10 }),
            { { "5551234567", 10 } } },
        EdgeCase { "RunStartingAtBlockStartAfterEnder", std::string(63, 'x') + "5551234567x", lengthMaskOf({ 10 }),
            { { "5551234567", 10 } } },
        EdgeCase { "SpaceOnlyStretchIsNoCandidate", "a   b", kEveryCandidate, {} },
        EdgeCase { "EmptyCandidateFromHyphen", "X-ABLabel", kEveryCandidate, { { "", 0 } } },
        EdgeCase { "NulBytesEndRuns",
            std::string("12345\0"
                        "67890",
                11),
            lengthMaskOf({ 5 }), { { "12345", 5 }, { "67890", 5 } } },
        EdgeCase { "HighBytesEndRuns",
            "12345\x80\xFF"
            "67890",
            lengthMaskOf({ 5 }), { { "12345", 5 }, { "67890", 5 } } }),
    [](const auto& p) { return std::string(p.param.name); });

// The mask is read at every feed: a length ticked between two chunks applies
// to the candidates that end after it, as the window's boxes do.
TEST(PhoneScannerMask, ChangeBetweenChunksAppliesToFollowingCandidates)
{
    PhoneScanner scanner;
    std::vector<std::string> rows;
    auto sink = [&](const PhoneCandidate& c) { rows.emplace_back(c.digits); };
    // A candidate is judged by the mask given to the feed in which it ends. Here "11111" and
    // "22222" end in this chunk, while "333" stays open.
    scanner.feed("11111 x 22222 x 333", lengthMaskOf({ 5 }), sink);
    // "33333" ends in this chunk, after 5 was cleared.
    scanner.feed("33 x 4444455555 x", lengthMaskOf({ 10 }), sink);
    scanner.finish(lengthMaskOf({ 10 }), sink);
    // "33333" ends under the mask {10}, so it is dropped. finish adds nothing because the second
    // chunk ends after " x".
    EXPECT_EQ(rows, (std::vector<std::string> { "11111", "22222", "4444455555" }));
}

} // namespace
} // namespace qv
