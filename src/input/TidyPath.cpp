#include "input/TidyPath.h"

namespace qv {

namespace {
// Replaces each non-overlapping pair of separators, left to right, by one.
void appendCollapsed(std::string& out, std::string_view text, char sep)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == sep && i + 1 < text.size() && text[i + 1] == sep)
            ++i; // drop the second of the pair
    }
}
} // namespace

std::string TidyPath(std::string_view path, char separator)
{
    std::string out;
    out.reserve(path.size());
    // Only Windows paths have network names that begin with the separator.
    const bool networkPath = separator == '\\' && !path.empty() && path.front() == separator;
    if (!networkPath) {
        appendCollapsed(out, path, separator);
        return out;
    }
    std::size_t rest = 1;
    while (rest < path.size() && path[rest] == separator)
        ++rest;
    out.append(2, separator);
    appendCollapsed(out, path.substr(rest), separator);
    return out;
}

} // namespace qv
