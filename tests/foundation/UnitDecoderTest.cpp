// The one UTF-16 and UTF-32 decoder: the same characters whatever the byte
// order, however the bytes are cut into pieces, and through either output.

#include "foundation/UnitDecoder.h"

#include "foundation/Utf8.h"

#include <gtest/gtest.h>
#include <vector>

namespace qv {
namespace {

// Code units as bytes.
std::string unitBytes(const std::vector<char32_t>& units, std::size_t unitSize, bool bigEndian)
{
    std::string out;
    for (const char32_t u : units) {
        for (std::size_t k = 0; k < unitSize; ++k) {
            // Little-endian puts the low byte first, and big-endian starts from the top byte:
            // 0x20AC in two bytes gives 0x20 then 0xAC.
            const std::size_t shift = 8 * (bigEndian ? unitSize - 1 - k : k);
            out.push_back(static_cast<char>(u >> shift & 0xFF));
        }
    }
    return out;
}

// What one decoding yields: the UTF-8 text, and whether it was lossless, which every case holding
// a replacement expects to be false.
struct Decoded {
    std::string utf8;
    bool lossless = true;
};

// Decodes bytes fed in pieces of `piece` bytes (0: whole), as UTF-8 and as
// code points; the two must agree.
Decoded decode(std::string_view bytes, std::size_t unitSize, bool bigEndian, std::size_t piece)
{
    UnitDecoder toUtf8(unitSize, bigEndian);
    // A second decoder goes through the code-point interface, so its output, turned into UTF-8 by
    // appendUtf8, is checked against the direct output on every case.
    UnitDecoder toCodePoints(unitSize, bigEndian);
    Decoded decoded;
    std::string viaCodePoints;
    const auto put = [&viaCodePoints](char32_t cp) { appendUtf8(viaCodePoints, cp); };
    for (std::size_t at = 0; at < bytes.size();) {
        // Piece 0 feeds every byte at once; otherwise the last piece takes the shorter remainder,
        // so 40 bytes in pieces of 16 go as 16, 16 and 8.
        const std::size_t n = piece == 0 ? bytes.size() : std::min(piece, bytes.size() - at);
        toUtf8.decode(bytes.substr(at, n), decoded.utf8);
        toCodePoints.decodeEach(bytes.substr(at, n), put);
        at += n;
    }
    // Called once after the last piece on both decoders, so a unit cut off at the end is settled
    // the same way however the pieces fell.
    toUtf8.finish(decoded.utf8);
    toCodePoints.finishEach(put);
    EXPECT_EQ(viaCodePoints, decoded.utf8);
    EXPECT_EQ(toCodePoints.lossless(), toUtf8.lossless());
    decoded.lossless = toUtf8.lossless();
    return decoded;
}

TEST(UnitDecoder, DecodesWholeOrInPiecesInEitherOrder)
{
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::size_t unitSize;
        std::vector<char32_t> units;
        std::string bytesAfter; // a unit cut off at the end
        std::string utf8;
        bool lossless;
    };
    // Long ASCII runs take the wide path, so every case has one around it.
    const std::string ascii = "TEL:+49 30 1234567\r\n";
    // One code unit per ASCII byte, copied before and after each middle by around.
    std::vector<char32_t> asciiUnits(ascii.begin(), ascii.end());
    const auto around = [&](std::vector<char32_t> middle) {
        std::vector<char32_t> units = asciiUnits;
        units.insert(units.end(), middle.begin(), middle.end());
        units.insert(units.end(), asciiUnits.begin(), asciiUnits.end());
        return units;
    };
    // Each lone surrogate, value past U+10FFFF and cut-off unit gives one replacement: a high
    // surrogate followed by the single byte "B" gives two, and two high surrogates then a low give
    // one replacement followed by the pair's character.
    const Case cases[] = {
        { "UTF-16 text", 2, around({ 0xFC, 0x20AC, 0xD83D, 0xDE00 }), "",
            ascii + "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80" + ascii, true },
        { "a lone high surrogate", 2, around({ 0xD83D, 'x' }), "", ascii + fffd + "x" + ascii, false },
        { "a lone low surrogate", 2, around({ 0xDE00 }), "", ascii + fffd + ascii, false },
        { "two high surrogates, then a low", 2, around({ 0xD83D, 0xD83D, 0xDE00 }), "",
            ascii + fffd + "\xF0\x9F\x98\x80" + ascii, false },
        { "a high surrogate at the end", 2, { 'a', 0xD83D }, "", "a" + fffd, false },
        { "a high surrogate, then a unit cut off", 2, { 'a', 0xD83D }, "B", "a" + fffd + fffd, false },
        { "UTF-32 text", 4, around({ 0xFC, 0x1F600 }), "", ascii + "\xC3\xBC\xF0\x9F\x98\x80" + ascii, true },
        { "UTF-32 surrogate and past U+10FFFF", 4, around({ 0xD800, 0x110000 }), "", ascii + fffd + fffd + ascii,
            false },
        { "UTF-32 cut off", 4, { 'a' }, "bc", "a" + fffd, false },
    };
    for (const Case& c : cases) {
        for (const bool bigEndian : { false, true }) {
            const std::string bytes = unitBytes(c.units, c.unitSize, bigEndian) + c.bytesAfter;
            // Pieces of 1, 3 and 33 bytes do not divide 2 or 4, so units are split across calls,
            // yet every piece size must give the whole-input result.
            for (const std::size_t piece : { 0, 1, 3, 16, 33 }) {
                const Decoded decoded = decode(bytes, c.unitSize, bigEndian, piece);
                EXPECT_EQ(decoded.utf8, c.utf8) << c.name << ", big-endian " << bigEndian << ", pieces of " << piece;
                EXPECT_EQ(decoded.lossless, c.lossless) << c.name;
            }
        }
    }
}

} // namespace
} // namespace qv
