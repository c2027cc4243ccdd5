#pragma once

#include <string>
#include <system_error>
#include <type_traits>

namespace qv {

// The program's own failure codes, each named once. A failure carries a
// std::error_code: either one of these (in programCategory()) or a system error
// number (std::system_category(), built from errno), so the same number never
// means two things. Callers and tests compare codes; the user sees only the
// failure's description.
enum class Errc {
    InvalidCall = 5, // "Invalid procedure call or argument"
    Overflow = 6, // a stored number too large for its use
    TypeMismatch = 13, // a stored text that is no number
    PermissionDenied = 70, // a folder listing refused
    PathFileAccess = 75, // the skin file or the settings file cannot be used
    PathNotFound = 76, // a folder listing of a folder that is gone
    ControlArrayElement = 340, // an option box index out of range
    InvalidPropertyValue = 380, // an option box state other than 0, 1, 2
    InvalidPicture = 481, // a pointer image that cannot be loaded
    NotRegularFile = 1000, // a path that is neither a regular file nor a folder
    UnsafeLink = 1001, // an output link another user planted in a shared sticky folder
    DialogBufferTooSmall = 20476, // the chosen names overflow the open-files dialog
    IndexOutOfBounds = 35600, // a list position that is not (or no longer) there
};

// The category of Errc. Its message() is the description a failure with that
// code shows when it has no more specific one.
const std::error_category& programCategory() noexcept;

inline std::error_code make_error_code(Errc code) noexcept
{
    return { static_cast<int>(code), programCategory() };
}

} // namespace qv

template <> struct std::is_error_code_enum<qv::Errc> : std::true_type {
};
