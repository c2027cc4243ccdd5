#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::rewrite {

// How a file's bytes stand to the text the card reader reads: 8-bit text
// (UTF-8 or windows-1252) is read as it stands; UTF-16 and UTF-32, with a
// byte-order mark or told by their zero bytes, are read as UTF-8 and written
// back in their own code units. A mark is kept as it was.
struct FileEncoding {
    std::size_t markLength = 0; // bytes of the byte-order mark, copied as they are
    std::size_t unitSize = 1; // 1, 2 or 4
    bool bigEndian = false;
};

// Tells the encoding from the start of a file (up to its first 1024 bytes),
// as contacts mode's reader tells it.
FileEncoding detectFileEncoding(std::string_view head);
constexpr std::size_t kEncodingHeadBytes = 1024;

// Decodes UTF-16 or UTF-32 code units arriving in pieces to UTF-8. lossless()
// turns false once the bytes hold what UTF-8 cannot carry back unchanged (a
// lone surrogate, a value past U+10FFFF, a unit cut off at the end).
class UnitDecoder {
public:
    explicit UnitDecoder(FileEncoding encoding)
        : m_encoding(encoding)
    {
    }
    void decode(std::string_view bytes, std::string& out);
    // As decode, keeping only lossless() (and what a piece cut off carries).
    void check(std::string_view bytes);
    void finish(std::string& out);
    bool lossless() const { return m_lossless; }

private:
    template <bool write> void take(std::string_view bytes, std::string& out);
    template <std::size_t size, bool write> void decodeUnits(std::string_view units, std::string& out);
    FileEncoding m_encoding;
    std::string m_carry;
    char32_t m_high = 0;
    bool m_lossless = true;
};

// Appends UTF-8 text (valid, as UnitDecoder gives it) in the code units of the encoding.
void encodeUnits(std::string_view utf8, FileEncoding encoding, std::string& out);

} // namespace qv::rewrite
