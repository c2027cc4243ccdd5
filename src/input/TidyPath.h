#pragma once

#include <string>
#include <string_view>

namespace qv {

// Collapses doubled separators in a path built as folder + separator + name.
// Scanning once from the left, each pair of separators becomes one (so three in
// a row become two). With the backslash, a path that starts with a separator is
// a network path (\\server\share) and keeps exactly two separators at its
// start, whatever run it began with. With "/" a leading separator only marks
// an absolute path, so it is treated like any other: "/home" stays as it is.
// Never fails. The separator is a parameter: "/" natively, "\\" for Windows
// paths.
std::string TidyPath(std::string_view path, char separator = '/');

} // namespace qv
