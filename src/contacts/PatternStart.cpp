/*
 * Finds the bytes an anchored match of a regular expression can begin with, by splitting it into
 * top-level alternatives and reading only the first atom of each. The atom may be a digit, a class
 * of digits, or a group, which is read by calling firstBytes on its contents. Anything outside
 * that subset, or an atom that may be absent, gives allBytes.
 */
#include "contacts/PatternStart.h"

namespace qv::contacts {

// Every bit set: the answer that rules out no first byte.
ByteSet allBytes()
{
    ByteSet all;
    all.set();
    return all;
}

ByteSet firstBytes(std::string_view re)
{
    // Top-level alternatives.
    ByteSet result;
    int depth = 0;
    bool inClass = false;
    std::size_t start = 0;
    // Runs one past the end, where a '|' is assumed, so the last alternative is handled like the
    // others.
    for (std::size_t i = 0; i <= re.size(); ++i) {
        const char c = i < re.size() ? re[i] : '|';
        // An escaped character is skipped whole, so an escaped '|' or '(' neither splits nor
        // nests.
        if (c == '\\' && i + 1 < re.size()) {
            ++i;
            continue;
        }
        if (inClass) {
            // Inside a class nothing splits or nests until its closing ']'.
            inClass = c != ']';
            continue;
        }
        if (c == '[') {
            inClass = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == '|' && depth == 0) {
            const std::string_view alternative = re.substr(start, i - start);
            start = i + 1;
            // An empty alternative, as in "1|" or "|2", matches the empty string.
            if (alternative.empty())
                return allBytes();
            // The first atom and what follows it.
            ByteSet atom;
            std::size_t after = 1;
            const char a = alternative[0];
            if (a >= '0' && a <= '9') {
                atom.set(static_cast<unsigned char>(a));
            } else if (a == '[') {
                std::size_t k = 1;
                for (; k < alternative.size() && alternative[k] != ']'; ++k) {
                    const char x = alternative[k];
                    if (x < '0' || x > '9')
                        return allBytes();
                    // A range needs a digit after '-' that is not the closing bracket. For "[2-4]"
                    // it sets 2, 3 and 4 and moves k onto the '4'.
                    if (k + 2 < alternative.size() && alternative[k + 1] == '-' && alternative[k + 2] != ']') {
                        const char y = alternative[k + 2];
                        if (y < x || y > '9')
                            return allBytes();
                        for (char d = x; d <= y; ++d)
                            atom.set(static_cast<unsigned char>(d));
                        k += 2;
                    } else {
                        atom.set(static_cast<unsigned char>(x));
                    }
                }
                // k at the end means there is no closing ']'; k still 1 means the class is empty.
                if (k == alternative.size() || k == 1)
                    return allBytes();
                after = k + 1;
            } else if (a == '(') {
                // Finds the ')' matching the opening one: the first '(' raises level to 1.
                int level = 0;
                bool cls = false;
                std::size_t k = 0;
                for (; k < alternative.size(); ++k) {
                    const char x = alternative[k];
                    if (x == '\\') {
                        ++k;
                    } else if (cls) {
                        cls = x != ']';
                    } else if (x == '[') {
                        cls = true;
                    } else if (x == '(') {
                        ++level;
                    } else if (x == ')' && --level == 0) {
                        break;
                    }
                }
                if (k >= alternative.size())
                    return allBytes();
                std::string_view inner = alternative.substr(1, k - 1);
                // A non-capturing group is read as its contents; any other "(?" form is not
                // understood.
                if (inner.starts_with("?:"))
                    inner.remove_prefix(2);
                else if (inner.starts_with("?"))
                    return allBytes();
                atom = firstBytes(inner);
                after = k + 1;
            } else {
                return allBytes();
            }
            // A '+' after the atom keeps at least one copy of it, so the atom's first bytes stand.
            if (after < alternative.size()) {
                const char q = alternative[after];
                if (q == '?' || q == '*' || q == '{')
                    return allBytes(); // the atom may be absent
            }
            result |= atom;
        }
    }
    // An unbalanced expression is not understood.
    if (depth != 0 || inClass)
        return allBytes();
    return result;
}

} // namespace qv::contacts
