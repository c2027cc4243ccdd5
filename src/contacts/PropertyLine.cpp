/*
 * Splits one unfolded vCard property line into views of it. headerEnd finds the ':' that ends the
 * header. parsePropertyLine takes the group and name before the first ';' and splits the rest into
 * parameters. The values of all parameters go into one shared vector, and each Parameter indexes
 * its own run by first and count. The query methods walk these parameters, comparing names and
 * words without regard to ASCII case. Every view points into the line given, so that line must
 * outlive the PropertyLine.
 */
#include "contacts/PropertyLine.h"

#include "contacts/TextDecoding.h"

namespace qv::contacts {

namespace {

// vCard 2.1 allows spaces and tabs around ';', '=' and ','.
std::string_view trimBlanks(std::string_view text)
{
    // Only spaces and tabs are trimmed; other whitespace stays part of the text.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string_view unquote(std::string_view value)
{
    // Blanks are trimmed before the quotes are looked at, so ` "a;b" ` gives a;b. A lone '"' is
    // one byte long, takes the second branch and gives an empty view.
    value = trimBlanks(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    if (!value.empty() && value.front() == '"') // an unterminated quote runs to the end
        return value.substr(1);
    return value;
}

// Calls each(part) for the parts of text split at sep outside double quotes.
template <class Each> void splitOutsideQuotes(std::string_view text, char sep, Each&& each)
{
    // A '"' flips the quoted state, with no escape. The last part is passed even when empty, so
    // "a;" gives "a" and "".
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == sep && !quoted) {
            each(text.substr(start, i - start));
            start = i + 1;
        }
    }
    each(text.substr(start));
}

} // namespace

bool PropertyLine::quotedPrintable() const
{
    for (const Parameter& p : parameters) {
        if (p.name.empty()) {
            // parsePropertyLine gives a bare word exactly one value, so front() has an element for
            // parameters it built.
            if (equalsAsciiNoCase(trimUnicode(valuesOf(p).front()), "QUOTED-PRINTABLE"))
                return true;
        } else if (equalsAsciiNoCase(p.name, "ENCODING")) {
            for (const std::string_view v : valuesOf(p)) {
                if (equalsAsciiNoCase(trimUnicode(v), "QUOTED-PRINTABLE"))
                    return true;
            }
        }
    }
    return false;
}

std::string_view PropertyLine::charset() const
{
    for (const Parameter& p : parameters) {
        // The count check keeps front() off an empty span. The value has been unquoted and
        // blank-trimmed but not Unicode-trimmed.
        if (!p.name.empty() && equalsAsciiNoCase(p.name, "CHARSET") && p.count > 0)
            return valuesOf(p).front();
    }
    return {};
}

bool PropertyLine::uriValue() const
{
    for (const Parameter& p : parameters) {
        if (!p.name.empty() && equalsAsciiNoCase(p.name, "VALUE")) {
            // Any one of a comma list matches, so VALUE=text,uri counts.
            for (const std::string_view v : valuesOf(p)) {
                if (equalsAsciiNoCase(trimUnicode(v), "uri"))
                    return true;
            }
        }
    }
    return false;
}

std::size_t headerEnd(std::string_view line)
{
    bool quoted = false;
    // Quotes are tracked as splitOutsideQuotes does: in X;P="a:b":v the ':' after the closing
    // quote is found.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return std::string_view::npos;
}

std::string_view propertyName(std::string_view nameField)
{
    nameField = trimBlanks(nameField);
    // The last dot splits off the group, so "a.b.TEL" gives TEL; parsePropertyLine takes "a.b" as
    // the group.
    const std::size_t dot = nameField.rfind('.');
    return dot == std::string_view::npos ? nameField : nameField.substr(dot + 1);
}

bool parsePropertyLine(std::string_view line, PropertyLine& property)
{
    const std::size_t colon = headerEnd(line);
    if (colon == std::string_view::npos)
        return false;
    const std::string_view header = line.substr(0, colon);
    // Everything after the first unquoted ':' is the value, later colons included.
    property.value = line.substr(colon + 1);
    // Clearing here lets one object be reused without keeping an earlier line's parameters.
    property.parameters.clear();
    property.values.clear();
    // The name ends at the first ';', and the parameters are split only from there on.
    std::size_t semicolon = header.find(';');
    const std::string_view nameField = trimBlanks(header.substr(0, semicolon));
    const std::size_t dot = nameField.rfind('.');
    property.group = dot == std::string_view::npos ? std::string_view() : nameField.substr(0, dot);
    property.name = propertyName(nameField);
    if (semicolon == std::string_view::npos)
        return true;
    splitOutsideQuotes(header.substr(semicolon + 1), ';', [&](std::string_view text) {
        text = trimBlanks(text);
        // An empty part adds no parameter, so ";;" gives none.
        if (text.empty())
            return;
        Parameter parameter;
        parameter.first = static_cast<std::uint32_t>(property.values.size());
        // The '=' that ends a parameter name comes before any quote.
        const std::size_t eq = text.find('=');
        const std::size_t quote = text.find('"');
        // A part with no '=', or with a quote before it, is one bare value: ;"a=b" gives the value
        // a=b. TYPE=WORK,VOICE gives the name TYPE with the two values WORK and VOICE.
        if (eq == std::string_view::npos || (quote != std::string_view::npos && quote < eq)) {
            property.values.push_back(unquote(text));
        } else {
            parameter.name = trimBlanks(text.substr(0, eq));
            splitOutsideQuotes(
                text.substr(eq + 1), ',', [&](std::string_view v) { property.values.push_back(unquote(v)); });
        }
        // The count is the number of values this part added to the shared vector, starting from
        // its first index.
        parameter.count = static_cast<std::uint32_t>(property.values.size()) - parameter.first;
        property.parameters.push_back(parameter);
    });
    return true;
}

bool isEncodingWord(std::string_view word)
{
    for (const std::string_view w : { "QUOTED-PRINTABLE", "BASE64", "B", "8BIT", "7BIT" }) {
        if (equalsAsciiNoCase(word, w))
            return true;
    }
    return false;
}

} // namespace qv::contacts
