#pragma once

#include <string>

namespace qv {

// True when the last-modified time of the path can be read: an existing file or
// folder alike. False for the empty path and on any failure. Never throws.
bool PathExists(const std::string& path) noexcept;

} // namespace qv
