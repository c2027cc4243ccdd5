#include "rewrite/LineFolding.h"

#include "contacts/PropertyLine.h"

#include <algorithm>

namespace qv::rewrite {

namespace {

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether a physical line may end before logical[at] (and the next begin there).
bool breakAllowed(std::string_view logical, std::size_t at, bool quotedPrintable, bool soft)
{
    if (at == 0 || at >= logical.size())
        return false;
    const auto next = static_cast<unsigned char>(logical[at]);
    if ((next & 0xC0) == 0x80)
        return false; // inside a UTF-8 sequence
    if (quotedPrintable) {
        if (logical[at - 1] == '=')
            return false;
        if (at >= 2 && logical[at - 2] == '=' && isHex(logical[at - 1]))
            return false;
    }
    if (soft && (logical[at] == ' ' || logical[at] == '\t'))
        return false; // the next line would read as a continuation, losing the blank
    return true;
}

} // namespace

std::optional<LineLayout> layoutOf(std::string_view raw, std::string_view logical, bool quotedPrintable)
{
    LineLayout layout;
    layout.rawOffset.reserve(logical.size());
    const std::size_t colon = contacts::headerEnd(logical);
    std::size_t j = 0; // logical bytes read
    std::size_t trailingEquals = 0;
    bool pendingUsed = false;
    std::size_t i = 0;
    for (;;) {
        std::size_t eol = i;
        while (eol < raw.size() && !isLineEnd(raw[eol]))
            ++eol;
        // The piece's value bytes (after the header's ':') count for soft breaks.
        std::size_t valueFrom = eol;
        if (colon != std::string_view::npos)
            valueFrom = j > colon ? i : std::min(eol, i + (colon + 1 - j));
        // A soft break's '=' is not in the logical line: the last byte may
        // differ when it is one, until the break takes it out.
        bool softEquals = false;
        for (std::size_t k = i; k < eol; ++k) {
            if (j >= logical.size() || logical[j] != raw[k]) {
                if (k + 1 != eol || raw[k] != '=')
                    return std::nullopt;
                softEquals = true;
            }
            layout.rawOffset.push_back(static_cast<std::uint32_t>(k));
            ++j;
        }
        if (valueFrom < eol && raw[eol - 1] == '=') {
            std::size_t k = 1;
            while (eol - k > valueFrom && raw[eol - 1 - k] == '=')
                ++k;
            trailingEquals = eol - k == valueFrom ? trailingEquals + k : k;
        } else if (valueFrom < eol) {
            trailingEquals = 0;
        }
        if (eol == raw.size()) {
            if (softEquals)
                return std::nullopt;
            break;
        }
        const std::size_t lineEndStart = eol;
        i = eol + 1;
        if (raw[eol] == '\r' && i < raw.size() && raw[i] == '\n')
            ++i;
        if (layout.lineEnd.empty())
            layout.lineEnd.assign(raw.substr(lineEndStart, i - lineEndStart));
        const bool headerDone = colon != std::string_view::npos && j > colon;
        if (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) {
            if (!layout.folded)
                layout.foldChar = raw[i];
            layout.folded = true;
            ++i;
        } else if (headerDone && quotedPrintable && trailingEquals > 0) {
            layout.rawOffset.pop_back();
            --j;
            --trailingEquals;
            layout.softBroken = true;
        } else if (softEquals) {
            return std::nullopt;
        } else if (headerDone && quotedPrintable && j == colon + 1 && !pendingUsed) {
            pendingUsed = true;
            layout.joined = true;
        } else {
            return std::nullopt;
        }
    }
    if (j != logical.size())
        return std::nullopt;
    return layout;
}

std::size_t longestLine(std::string_view raw)
{
    std::size_t longest = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= raw.size(); ++i) {
        if (i == raw.size() || isLineEnd(raw[i])) {
            longest = std::max(longest, i - start);
            start = i + 1;
        }
    }
    return longest;
}

std::optional<std::string> foldLine(std::string_view logical, const LineLayout& layout, bool quotedPrintable)
{
    const bool soft = (layout.softBroken || layout.joined) && !layout.folded;
    const std::string lineEnd = layout.lineEnd.empty() ? std::string("\r\n") : layout.lineEnd;
    const std::size_t colon = contacts::headerEnd(logical);
    std::string out;
    std::size_t at = 0;
    bool first = true;
    if (layout.joined) {
        // The header alone on its line, as it was; the value from the next
        // line on, which must not start with a blank (a continuation).
        if (!soft || colon == std::string_view::npos || colon + 1 >= logical.size() || logical[colon + 1] == ' '
            || logical[colon + 1] == '\t')
            return std::nullopt;
        out.append(logical.substr(0, colon + 1));
        out.append(lineEnd);
        at = colon + 1;
        first = false;
    }
    while (at < logical.size()) {
        // Room on this physical line: a continuation's space or tab and a soft
        // break's '=' take one byte each.
        const std::size_t room = kFoldWidth - (soft ? 1 : 0) - (first || soft ? 0 : 1);
        if (logical.size() - at <= room + (soft ? 1 : 0)) {
            if (!first && !soft)
                out.push_back(layout.foldChar);
            out.append(logical.substr(at));
            break;
        }
        std::size_t cut = at + room;
        const std::size_t lowest = soft ? std::max(at + 1, colon + 2) : at + 1;
        while (cut >= lowest && !breakAllowed(logical, cut, quotedPrintable, soft))
            --cut;
        if (cut < lowest || (soft && colon == std::string_view::npos))
            return std::nullopt;
        if (!first && !soft)
            out.push_back(layout.foldChar);
        out.append(logical.substr(at, cut - at));
        if (soft)
            out.push_back('=');
        out.append(lineEnd);
        at = cut;
        first = false;
    }
    return out;
}

} // namespace qv::rewrite
