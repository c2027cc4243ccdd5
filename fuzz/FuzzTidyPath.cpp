// Fuzz target: path tidying.
//
// Input: one byte choosing the separator ("/" or "\"), then the path. Checks
// that only separators are ever dropped, and that every run of n separators
// becomes (n + 1) / 2 of them, except the leading run of a backslash path,
// which becomes exactly two (a network path).

#include "FuzzSupport.h"
#include "input/TidyPath.h"

#include <string>
#include <vector>

namespace {

std::string withoutSeparators(std::string_view path, char separator)
{
    std::string out;
    for (const char c : path) {
        if (c != separator)
            out.push_back(c);
    }
    return out;
}

// Lengths of the separator runs, in order; a path that starts with a
// separator has its first run first.
std::vector<std::size_t> separatorRuns(std::string_view path, char separator)
{
    std::vector<std::size_t> runs;
    std::size_t run = 0;
    for (const char c : path) {
        if (c == separator) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0)
        runs.push_back(run);
    return runs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::ByteSource in(data, size);
    const char separator = (in.byte() & 1) != 0 ? '\\' : '/';
    const std::string_view path = in.rest();

    const std::string tidy = qv::TidyPath(path, separator);
    QV_FUZZ_REQUIRE(withoutSeparators(tidy, separator) == withoutSeparators(path, separator));

    const std::vector<std::size_t> before = separatorRuns(path, separator);
    const std::vector<std::size_t> after = separatorRuns(tidy, separator);
    QV_FUZZ_REQUIRE(before.size() == after.size());
    const bool networkPath = separator == '\\' && !path.empty() && path.front() == separator;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::size_t expected = (i == 0 && networkPath) ? 2 : (before[i] + 1) / 2;
        QV_FUZZ_REQUIRE(after[i] == expected);
    }
    return 0;
}
