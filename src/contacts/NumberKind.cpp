/*
 * Gives each NumberKind a name for output and options and a label for people, taken from one table
 * indexed by the enum's value. kindFromName turns a name back into its kind.
 */
#include "contacts/NumberKind.h"

#include <array>

namespace qv::contacts {

namespace {

struct KindNames {
    std::string_view name;
    std::string_view label;
};

// The entries must follow the order of NumberKind, because the enum's value is the index.
constexpr std::array<KindNames, kNumberKindCount> kNames { {
    { "unknown", "unknown" },
    { "fixed-line", "fixed line" },
    { "mobile", "mobile" },
    { "fixed-line-or-mobile", "fixed line or mobile" },
    { "toll-free", "toll free" },
    { "premium-rate", "premium rate" },
    { "shared-cost", "shared cost" },
    { "voip", "VoIP" },
    { "personal", "personal" },
    { "pager", "pager" },
    { "uan", "UAN" },
    { "voicemail", "voicemail" },
} };

} // namespace

std::string_view kindName(NumberKind kind)
{
    return kNames[static_cast<std::size_t>(kind)].name;
}

std::string_view kindLabel(NumberKind kind)
{
    return kNames[static_cast<std::size_t>(kind)].label;
}

// Compares names exactly and case-sensitively, so a label such as "fixed line" yields nothing.
std::optional<NumberKind> kindFromName(std::string_view name)
{
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i].name == name)
            return static_cast<NumberKind>(i);
    }
    return std::nullopt;
}

} // namespace qv::contacts
