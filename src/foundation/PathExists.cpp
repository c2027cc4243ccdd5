#include "foundation/PathExists.h"

#include <sys/stat.h>

namespace qv {

bool PathExists(const std::string& path) noexcept
{
    // A NUL inside the text would silently cut the path short.
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace qv
