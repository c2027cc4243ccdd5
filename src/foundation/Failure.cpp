#include "Failure.h"

#include <cstring>

namespace qv {

Failure Failure::fromErrno(int errnoValue)
{
    return Failure(errnoValue, std::strerror(errnoValue));
}

}  // namespace qv
