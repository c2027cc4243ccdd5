#include "rewrite/FileEncoding.h"

#include "foundation/Utf8.h"

namespace qv::rewrite {

namespace {

void appendUnit(std::string& out, std::uint32_t unit, std::size_t size, bool bigEndian)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t shift = 8 * (bigEndian ? size - 1 - i : i);
        out.push_back(static_cast<char>((unit >> shift) & 0xFF));
    }
}

} // namespace

void encodeUnits(std::string_view utf8, FileEncoding encoding, std::string& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        char32_t cp = 0;
        std::size_t length = utf8SequenceAt(p, end, cp);
        if (length == 0) { // not from a decoder: still written whole, as U+FFFD
            cp = 0xFFFD;
            length = utf8BrokenLength(p, end);
        }
        p += length;
        if (encoding.unitSize == 4) {
            appendUnit(out, cp, 4, encoding.bigEndian);
        } else if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            appendUnit(out, 0xD800 + (v >> 10), 2, encoding.bigEndian);
            appendUnit(out, 0xDC00 + (v & 0x3FF), 2, encoding.bigEndian);
        } else {
            appendUnit(out, cp, 2, encoding.bigEndian);
        }
    }
}

} // namespace qv::rewrite
