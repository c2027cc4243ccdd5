#include "ContactRows.h"

#include "PropertyLine.h"

namespace qv::contacts {

namespace {

// The value of a property as text: quoted-printable decoded to bytes and those
// decoded in the property's charset, or the file's bytes decoded as the file is.
std::string valueText(const PropertyLine& property, FileDecoding decoding)
{
    std::string text;
    if (property.quotedPrintable()) {
        std::string raw;
        appendDecoded(raw, property.value, decoding);
        appendCharset(text, decodeQuotedPrintable(raw), property.charset());
    } else {
        appendDecoded(text, property.value, decoding);
    }
    return text;
}

// Splits a structured value at ';' that no backslash escapes, unescaping each part.
std::vector<std::string> components(std::string_view text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == ';') {
            parts.push_back(unescapeText(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(unescapeText(text.substr(start)));
    return parts;
}

std::string trimmed(std::string_view text)
{
    return std::string(trimUnicode(text));
}

// prefix, given, additional, family, suffix from N's family;given;additional;prefix;suffix
std::string nameFromN(std::string_view value)
{
    const std::vector<std::string> parts = components(value);
    std::string name;
    for (const std::size_t index : { 3, 1, 2, 0, 4 }) {
        if (index >= parts.size())
            continue;
        const std::string_view part = trimUnicode(parts[index]);
        if (part.empty())
            continue;
        if (!name.empty())
            name.push_back(' ');
        name.append(part);
    }
    return name;
}

std::string typeOf(const PropertyLine& property, FileDecoding decoding)
{
    std::vector<std::string> seen;
    auto add = [&](std::string value) {
        lowerAscii(value);
        if (value.empty())
            return;
        for (const std::string& s : seen) {
            if (s == value)
                return;
        }
        seen.push_back(std::move(value));
    };
    for (const Parameter& p : property.parameters) {
        if (p.name.empty()) {
            if (!isEncodingWord(trimUnicode(p.values.front()))) {
                std::string word;
                appendDecoded(word, p.values.front(), decoding);
                add(trimmed(word));
            }
        } else if (equalsAsciiNoCase(p.name, "TYPE")) {
            for (const std::string_view v : p.values) {
                std::string word;
                appendDecoded(word, v, decoding);
                add(trimmed(word));
            }
        } else if (equalsAsciiNoCase(p.name, "PREF")) {
            add("pref");
        }
    }
    std::string type;
    for (const std::string& s : seen) {
        if (!type.empty())
            type.push_back(',');
        type.append(s);
    }
    return type;
}

std::string labelText(std::string_view text)
{
    constexpr std::string_view kOpen = "_$!<";
    constexpr std::string_view kClose = ">!$_";
    if (text.size() >= kOpen.size() + kClose.size() && text.starts_with(kOpen) && text.ends_with(kClose))
        text = text.substr(kOpen.size(), text.size() - kOpen.size() - kClose.size());
    return std::string(text);
}

bool hasAsciiDigit(std::string_view text)
{
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            return true;
    }
    return false;
}

} // namespace

std::string digitsOf(std::string_view text)
{
    std::string digits;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    }
    return digits;
}

void buildRows(const RawCard& card, FileDecoding decoding, PhoneNormaliser& phones, std::vector<ContactRow>& rows)
{
    bool anyTel = false;
    for (const RawCard::Property& p : card.properties) {
        if (p.kind == RawCard::Kind::Tel) {
            anyTel = true;
            break;
        }
    }
    if (!anyTel)
        return;

    // The name: the first non-empty FN, else the first N, else the first ORG's first part.
    std::string fn, fromN, fromOrg;
    bool haveN = false, haveOrg = false;
    PropertyLine property;
    for (const RawCard::Property& p : card.properties) {
        if (p.kind == RawCard::Kind::Fn && fn.empty()) {
            if (parsePropertyLine(card.line(p), property))
                fn = trimmed(unescapeText(valueText(property, decoding)));
        } else if (p.kind == RawCard::Kind::N && !haveN) {
            if (parsePropertyLine(card.line(p), property)) {
                haveN = true;
                fromN = nameFromN(valueText(property, decoding));
            }
        } else if (p.kind == RawCard::Kind::Org && !haveOrg) {
            if (parsePropertyLine(card.line(p), property)) {
                haveOrg = true;
                fromOrg = trimmed(components(valueText(property, decoding)).front());
            }
        }
    }
    const std::string name = !fn.empty() ? fn : !fromN.empty() ? fromN : fromOrg;

    for (const RawCard::Property& p : card.properties) {
        if (p.kind != RawCard::Kind::Tel || !parsePropertyLine(card.line(p), property))
            continue;
        const std::string value = valueText(property, decoding);
        if (!hasAsciiDigit(value))
            continue;
        ContactRow row;
        row.card = card.number;
        row.name = name;
        row.type = typeOf(property, decoding);

        std::string written = trimmed(unescapeText(value));
        std::string uriExtension;
        if (startsWithAsciiNoCase(written, "tel:") || property.uriValue()) {
            std::string_view uri = written;
            if (startsWithAsciiNoCase(uri, "tel:"))
                uri.remove_prefix(4);
            const std::size_t semicolon = uri.find(';');
            std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : uri.substr(semicolon);
            uri = uri.substr(0, semicolon);
            while (!rest.empty()) {
                rest.remove_prefix(1);
                const std::string_view parameter = rest.substr(0, rest.find(';'));
                if (startsWithAsciiNoCase(parameter, "ext=") && uriExtension.empty())
                    uriExtension = std::string(parameter.substr(4));
                rest.remove_prefix(parameter.size());
            }
            written = trimmed(uri);
        }
        row.number = std::move(written);

        if (!property.group.empty()) {
            PropertyLine label;
            for (const RawCard::Property& q : card.properties) {
                if (q.kind == RawCard::Kind::Label && parsePropertyLine(card.line(q), label)
                    && equalsAsciiNoCase(label.group, property.group)) {
                    row.label = trimmed(labelText(trimmed(unescapeText(valueText(label, decoding)))));
                    break;
                }
            }
        }

        const PhoneForms& forms = phones.normalise(row.number);
        row.e164 = forms.e164;
        row.extension = !uriExtension.empty() ? uriExtension : forms.extension;
        if (!row.e164.empty())
            row.valid = forms.valid ? "yes" : "no";
        rows.push_back(std::move(row));
    }
}

} // namespace qv::contacts
