/*
 * Checks that CheckByteOrderMark reads the first bytes of a file and returns both the text
 * encoding and the number of bytes the mark takes. Each MarkCase is one table row, compared
 * against a ByteOrderMark built from its expected encoding and length. The rows cover empty and
 * one-byte input, each mark alone and followed by text, truncated marks, a mark that does not
 * start the bytes, and a reversed mark. Whenever no whole mark starts the input, the expected
 * result is Plain with length 0.
 */
#include "extract/ByteOrderMark.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::string_view_literals;

// The name becomes the suffix of the generated test through the lambda at the instantiation, so it
// may hold only letters, digits and underscores.
struct MarkCase {
    const char* name;
    std::string_view firstBytes;
    TextEncoding encoding;
    std::size_t length;
};

class CheckByteOrderMarkTest : public ::testing::TestWithParam<MarkCase> { };

TEST_P(CheckByteOrderMarkTest, DecidesEncodingAndMarkLength)
{
    const MarkCase& c = GetParam();
    const ByteOrderMark expected { c.encoding, c.length };
    EXPECT_EQ(CheckByteOrderMark(c.firstBytes), expected);
}

// The three-byte case keeps the two-byte result: a four-byte mark is chosen only when all four of
// its bytes are present.
INSTANTIATE_TEST_SUITE_P(Marks, CheckByteOrderMarkTest,
    ::testing::Values(MarkCase { "EmptyFile", ""sv, TextEncoding::Plain, 0 },
        MarkCase { "OneByteFF", "\xFF"sv, TextEncoding::Plain, 0 },
        MarkCase { "OneByteEF", "\xEF"sv, TextEncoding::Plain, 0 },
        MarkCase { "NoMark", "BEGI"sv, TextEncoding::Plain, 0 },
        MarkCase { "Utf8FileThatIsOnlyTheMark", "\xEF\xBB\xBF"sv, TextEncoding::Utf8, 3 },
        MarkCase { "Utf8MarkThenText",
            "\xEF\xBB\xBF"
            "B"sv,
            TextEncoding::Utf8, 3 },
        MarkCase { "Utf8MarkTruncated", "\xEF\xBB"sv, TextEncoding::Plain, 0 },
        MarkCase { "Utf16LEFileThatIsOnlyTheMark", "\xFF\xFE"sv, TextEncoding::Utf16LE, 2 },
        MarkCase { "Utf16LEThreeBytesFFFE00", "\xFF\xFE\x00"sv, TextEncoding::Utf16LE, 2 },
        MarkCase { "Utf16LEMarkThenText",
            "\xFF\xFE"
            "B\x00"sv,
            TextEncoding::Utf16LE, 2 },
        MarkCase { "Utf16BEFileThatIsOnlyTheMark", "\xFE\xFF"sv, TextEncoding::Utf16BE, 2 },
        MarkCase { "Utf16BEMarkThenText",
            "\xFE\xFF\x00"
            "B"sv,
            TextEncoding::Utf16BE, 2 },
        MarkCase { "Utf32LEWinsOverUtf16LE", "\xFF\xFE\x00\x00"sv, TextEncoding::Utf32LE, 4 },
        MarkCase { "Utf32BE", "\x00\x00\xFE\xFF"sv, TextEncoding::Utf32BE, 4 },
        MarkCase { "Utf32BETruncated", "\x00\x00\xFE"sv, TextEncoding::Plain, 0 },
        MarkCase { "MarkNotAtStart", "A\xFF\xFE"sv, TextEncoding::Plain, 0 },
        MarkCase { "ReversedUtf8Mark", "\xBF\xBB\xEF"sv, TextEncoding::Plain, 0 }),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace qv
