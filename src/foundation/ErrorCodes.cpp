/*
 * Supplies the category for Errc codes. programCategory hands out one function-local static
 * ProgramCategory, built on the first call. Every error_code from make_error_code therefore refers
 * to the same category object, which is what category comparison relies on.
 */
#include "foundation/ErrorCodes.h"

namespace qv {

namespace {

class ProgramCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "quorvane"; }

    std::string message(int code) const override
    {
        // Any int can be cast to Errc, because its underlying type is int. A value matching no
        // case falls out of the switch.
        switch (static_cast<Errc>(code)) {
        case Errc::InvalidCall:
            return "Invalid procedure call or argument";
        case Errc::Overflow:
            return "Overflow";
        case Errc::TypeMismatch:
            return "Type mismatch";
        case Errc::PermissionDenied:
            return "Permission denied";
        case Errc::PathFileAccess:
            return "Path/File access error";
        case Errc::PathNotFound:
            return "Path not found";
        case Errc::ControlArrayElement:
            return "Control array element doesn't exist";
        case Errc::InvalidPropertyValue:
            return "Invalid property value";
        case Errc::InvalidPicture:
            return "Invalid picture";
        case Errc::NotRegularFile:
            return "Not a regular file";
        case Errc::UnsafeLink:
            return "Not followed: a symbolic link owned by another user in a sticky folder that everyone may write";
        case Errc::DialogBufferTooSmall:
            return "Buffer too small";
        case Errc::IndexOutOfBounds:
            return "Index out of bounds";
        }
        // A code outside Errc, for example 7, ends here and reads "Unknown error 7".
        return "Unknown error " + std::to_string(code);
    }
};

} // namespace

const std::error_category& programCategory() noexcept
{
    static const ProgramCategory category;
    return category;
}

} // namespace qv
