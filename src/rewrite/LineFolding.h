#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::rewrite {

// How a logical line stands in its physical lines: for each byte of the
// logical line (as the card reader reads it), where it stands in the raw span
// (first physical line's start to last one's end), and how its physical lines
// were joined.
struct LineLayout {
    std::vector<std::uint32_t> rawOffset; // one per logical byte
    bool folded = false; // continued by a space or tab
    bool softBroken = false; // quoted-printable soft line breaks
    bool joined = false; // a value on the line after its empty quoted-printable header
    std::string lineEnd; // the first line end inside the span
    char foldChar = ' ';

    bool broken() const { return folded || softBroken || joined; }
};

// Works out the layout by the card reader's rules: a physical line that starts
// with a space or tab goes on without that character; in a quoted-printable
// value a line ending in '=' goes on without the '='; an empty
// quoted-printable value takes the next line. Nothing when the raw bytes do not
// read as the logical line.
std::optional<LineLayout> layoutOf(std::string_view raw, std::string_view logical, bool quotedPrintable);

// The longest physical line (line ends excluded) in raw.
std::size_t longestLine(std::string_view raw);

inline constexpr std::size_t kFoldWidth = 75;

// Writes a logical line folded in the style of `layout` (its line end, its
// continuation: a space or tab, or quoted-printable soft breaks in the value)
// at most kFoldWidth bytes a physical line, never inside a UTF-8 sequence or a
// "=XX" escape; a value that stood on the line after its empty quoted-printable
// header still does. Nothing when it cannot be folded so.
std::optional<std::string> foldLine(std::string_view logical, const LineLayout& layout, bool quotedPrintable);

} // namespace qv::rewrite
