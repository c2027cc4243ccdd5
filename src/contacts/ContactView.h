#pragma once

#include "contacts/ContactStore.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::contacts {

// The columns of the table of rows, in their first order.
enum class ViewColumn : std::uint8_t { Name, Number, Kind, Type, Label, Written, Extension, Valid, File, Card };
inline constexpr int kViewColumns = 10;

// Which rows are shown. All conditions hold together.
struct ViewFilter {
    // Matched, ignoring ASCII case, in the name, the label, the number as
    // written and its E.164 form; a search that is digits and separators
    // only (" +-.()/") also matches the same digits in any form of the number.
    std::string search;
    bool validOnly = false;
    // Bit k set: rows of NumberKind k are shown. All bits: no kind filter.
    std::uint32_t kinds = (std::uint32_t { 1 } << kNumberKindCount) - 1;
    // The first row (in reading order) of each number (its dedupKey, as the
    // companion's --dedup compares them) among the rows the other conditions
    // keep.
    bool onePerNumber = false;

    bool operator==(const ViewFilter&) const = default;
};

struct ViewSort {
    int column = -1; // a ViewColumn; -1: reading order
    bool descending = false;

    bool operator==(const ViewSort&) const = default;
};

// The rows shown, in the order shown: the store's rows that pass the filter,
// sorted stably by the column (so equal rows keep their reading order).
// Number sorts by the E.164 form (numbers without one after the others, by
// the number as written), Card numerically, File by the file's name, Kind by
// its name. files[i] is the name of file number i. stop, when it turns true,
// ends the work early with an empty result.
std::vector<std::uint32_t> buildView(const ContactStore& store, const std::vector<std::string>& files,
    const ViewFilter& filter, const ViewSort& sort, const std::atomic<bool>* stop = nullptr);

// Whether one row passes the filter's search, validity and kind conditions
// (not onePerNumber, which depends on the rows before it).
class RowMatcher {
public:
    explicit RowMatcher(const ViewFilter& filter);
    bool operator()(const ContactStore& store, std::size_t row) const;

private:
    ViewFilter m_filter;
    std::string m_lower; // the search, ASCII lower-cased
    std::string m_digits; // its digits, when it is a number
};

} // namespace qv::contacts
