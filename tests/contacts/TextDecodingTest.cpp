#include "contacts/TextDecoding.h"

#include "foundation/Utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace qv::contacts {
namespace {

// The UTF-8 decoder fed a byte at a time, a U+FFFD for each bad sequence.
std::string byteAtATime(std::string_view text)
{
    std::string out;
    Utf8Decoder decoder;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t code = decoder.feed(static_cast<unsigned char>(text[i]));
        if (code == Utf8Decoder::kIncomplete)
            continue;
        if (code == Utf8Decoder::kBroken) {
            appendUtf8(out, 0xFFFD);
            --i; // the byte starts again
            continue;
        }
        appendUtf8(out, code == Utf8Decoder::kInvalid ? 0xFFFD : code);
    }
    if (decoder.pending())
        appendUtf8(out, 0xFFFD);
    return out;
}

// UTF-8 at the edges of well-formedness: the lossy decoding puts one U+FFFD
// for each maximal broken part (as Python's "replace" does), so does the
// decoder fed a byte at a time, and the validator, fed whole or a byte at a
// time, agrees on validity.
TEST(TextDecoding, Utf8EdgesDecodeAndValidateAlike)
{
    const std::string bad = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string bytes;
        std::string lossy;
    };
    const Case cases[] = {
        { "ascii and a four-byte character", "a\xF0\x9F\x98\x80z", "a\xF0\x9F\x98\x80z" },
        { "euro sign", "\xE2\x82\xAC", "\xE2\x82\xAC" },
        { "highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF" },
        { "overlong two bytes", "\xC0\xAF", bad + bad },
        { "overlong three bytes", "\xE0\x80\xAF", bad + bad + bad },
        { "lowest three-byte form", "\xE0\xA0\x80", "\xE0\xA0\x80" },
        { "surrogate", "\xED\xA0\x80", bad + bad + bad },
        { "last before surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF" },
        { "overlong four bytes", "\xF0\x8F\xBF\xBF", bad + bad + bad + bad },
        { "past U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad },
        { "lead byte past F4", "\xF5\x80", bad + bad },
        { "cut short at the end", "a\xF0\x9F\x98", "a" + bad },
        { "cut short by ASCII", "\xE2\x82z", bad + "z" },
        { "lone continuation", "\x80", bad },
        { "cut short by another lead", "\xF0\x9F\xC3\xBC", bad + "\xC3\xBC" },
        { "bytes that start nothing", "\xC1\xFF", bad + bad },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        appendUtf8Lossy(out, c.bytes);
        EXPECT_EQ(out, c.lossy);
        EXPECT_EQ(byteAtATime(c.bytes), c.lossy);
        const bool valid = c.bytes == c.lossy;
        EXPECT_EQ(isValidUtf8(c.bytes), valid);
        Utf8Validator piecewise;
        for (const char b : c.bytes)
            piecewise.feed(std::string_view(&b, 1));
        EXPECT_EQ(piecewise.finish(), valid);
    }
}

// Across folds, a line end and the one blank after it inside a character are
// passed over, as unfolding drops them; anything else still breaks it, and
// without acrossFolds every line end does.
TEST(TextDecoding, Utf8ValidatorAcrossFolds)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool validUnfolded;
    };
    const Case cases[] = {
        { "CR LF and a space", "Zo\xC3\r\n \xAB", true },
        { "LF and a tab", "\xE2\n\t\x82\xAC", true },
        { "lone CR and a space", "\xE2\x82\r \xAC", true },
        { "two folds in one character", "\xF0\r\n \x9F\n \x98\x80", true },
        { "two blanks", "Zo\xC3\r\n  \xAB", false },
        { "no blank", "Zo\xC3\r\n\xAB", false },
        { "two line ends", "Zo\xC3\r\r \xAB", false },
        { "LF CR", "Zo\xC3\n\r \xAB", false },
        { "cut off after the fold", "Zo\xC3\r\n ", false },
        { "folds between characters", "\xC3\xAB\r\n \xC3\xAB", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Utf8Validator whole(true);
        whole.feed(c.bytes);
        EXPECT_EQ(whole.finish(), c.validUnfolded);
        Utf8Validator piecewise(true);
        for (const char b : c.bytes)
            piecewise.feed(std::string_view(&b, 1));
        EXPECT_EQ(piecewise.finish(), c.validUnfolded);
        piecewise.reset();
        piecewise.feed(c.bytes);
        EXPECT_EQ(piecewise.finish(), c.validUnfolded) << "after reset";
        EXPECT_EQ(isValidUtf8(c.bytes), c.name == std::string("folds between characters"));
    }
}

} // namespace
} // namespace qv::contacts
