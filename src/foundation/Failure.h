#pragma once

#include <stdexcept>
#include <string>

namespace qv {

// A failed operation: a code callers and tests can test, and the description
// the user is shown. For system calls the code is the errno value and the
// description the system's own text ("No such file or directory").
class Failure : public std::runtime_error {
public:
    Failure(int code, const std::string& description) : std::runtime_error(description), m_code(code) {}
    int code() const noexcept { return m_code; }

    // Builds a Failure from errno and the system's own description of it.
    static Failure fromErrno(int errnoValue);

private:
    int m_code;
};

}  // namespace qv
