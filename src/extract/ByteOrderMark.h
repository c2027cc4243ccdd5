#pragma once

#include <cstddef>
#include <string_view>

namespace qv {

// How a file's text is encoded, as told by its byte-order mark.
enum class TextEncoding {
    Plain, // no mark: one byte per character (Latin-1; ASCII bytes stay themselves)
    Utf8, // EF BB BF
    Utf16LE, // FF FE
    Utf16BE, // FE FF
    Utf32LE, // FF FE 00 00
    Utf32BE, // 00 00 FE FF
};

struct ByteOrderMark {
    TextEncoding encoding = TextEncoding::Plain;
    std::size_t length = 0; // bytes of the mark, skipped before the text

    bool operator==(const ByteOrderMark&) const = default;
};

// Decides a file's encoding from its first bytes. firstBytes holds the start of
// the file: at most its first four bytes are looked at, and a file shorter than
// four bytes passes all of itself, so a mark needs the file to be at least as
// long as the mark. The marks are tried longest-first in a fixed order, so
// FF FE 00 00 is UTF-32LE, never UTF-16LE.
ByteOrderMark CheckByteOrderMark(std::string_view firstBytes);

// Bytes per code unit of the encoding: 1, 2 or 4.
std::size_t codeUnitSize(TextEncoding encoding);

} // namespace qv
