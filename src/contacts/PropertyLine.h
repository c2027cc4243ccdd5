#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qv::contacts {

// One parameter of a property line: NAME=VALUE[,VALUE]... or a bare word
// (name empty, the word its only value). Its values are
// PropertyLine::values[first, first + count), their double quotes removed.
struct Parameter {
    std::string_view name;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// A property line, [group.]NAME[;PARAM]...:VALUE, as views into the line.
// Reusing one object for many lines keeps its vectors' memory.
struct PropertyLine {
    std::string_view group;
    std::string_view name;
    std::vector<Parameter> parameters;
    std::vector<std::string_view> values; // of every parameter, in order
    std::string_view value;

    std::span<const std::string_view> valuesOf(const Parameter& p) const
    {
        return std::span<const std::string_view>(values).subspan(p.first, p.count);
    }

    // ENCODING=QUOTED-PRINTABLE, or the bare word QUOTED-PRINTABLE.
    bool quotedPrintable() const;
    // The first CHARSET parameter's value, empty when there is none.
    std::string_view charset() const;
    // VALUE=uri.
    bool uriValue() const;
};

// Position of the first ':' outside double quotes, or npos.
std::size_t headerEnd(std::string_view line);

// Splits an unfolded line. False when it has no ':' outside double quotes:
// such a line is not a property. Parameters are split at ';' outside double
// quotes, values at ',' outside double quotes. The views point into line.
bool parsePropertyLine(std::string_view line, PropertyLine& property);

// The name of a line, [group.]NAME up to the first ';' or ':', without its group.
std::string_view propertyName(std::string_view nameField);

// Encoding and charset words that a 2.1 bare parameter may be instead of a type.
bool isEncodingWord(std::string_view word);

} // namespace qv::contacts
