#pragma once

#include "foundation/ErrorCodes.h"

#include <string>
#include <system_error>

namespace qv {

// A failed operation: a code callers and tests can test (the program's own,
// ErrorCodes.h, or a system error number) and the description the user is
// shown. what() is the description alone, exactly as given: the error report
// and the companion show it byte for byte. For system calls the code is errno
// in std::system_category() and the description the system's own text ("No
// such file or directory").
class Failure : public std::system_error {
public:
    Failure(std::error_code code, std::string description);
    // The code with its category's description ("Index out of bounds").
    explicit Failure(Errc code);

    const char* what() const noexcept override { return m_description.c_str(); }

    // Builds a Failure from errno and the system's own description of it.
    static Failure fromErrno(int errnoValue);

private:
    std::string m_description;
};

} // namespace qv
