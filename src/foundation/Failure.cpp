/*
 * Builds Failures. The code goes to std::system_error, while the description is stored separately
 * so that what() returns it exactly as given.
 */
#include "foundation/Failure.h"

#include <cstring>
#include <utility>

namespace qv {

Failure::Failure(std::error_code code, std::string description)
    : std::system_error(code)
    , m_description(std::move(description))
{
}

Failure::Failure(Errc code)
    : Failure(code, make_error_code(code).message())
{
}

Failure Failure::fromErrno(int errnoValue)
{
    return Failure(std::error_code(errnoValue, std::system_category()), std::strerror(errnoValue));
}

} // namespace qv
