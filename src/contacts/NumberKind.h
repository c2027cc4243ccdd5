#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::contacts {

// What libphonenumber says a number is (its PhoneNumberType). Unknown also
// stands for a number that is not valid, or that was not looked at.
enum class NumberKind : std::uint8_t {
    Unknown,
    FixedLine,
    Mobile,
    FixedLineOrMobile,
    TollFree,
    PremiumRate,
    SharedCost,
    Voip,
    Personal,
    Pager,
    Uan,
    Voicemail,
};
inline constexpr int kNumberKindCount = 12;

// The kind's name in output and options: "mobile", "fixed-line-or-mobile",
// "toll-free", ...
std::string_view kindName(NumberKind kind);

// The kind's name for people: "mobile", "fixed line or mobile", "toll free", ...
std::string_view kindLabel(NumberKind kind);

// The kind a name (as kindName gives it) stands for.
std::optional<NumberKind> kindFromName(std::string_view name);

} // namespace qv::contacts
