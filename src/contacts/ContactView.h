#pragma once

#include "contacts/ContactStore.h"
#include "contacts/PhoneNormaliser.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::contacts {

// The columns of the table of rows, in their first order. New, Status and
// Country tell what rewriting the cards does with a row (their texts are the
// rewrite's review's: see rewrite/CardReview.h).
enum class ViewColumn : std::uint8_t {
    Name,
    Number,
    Kind,
    Type,
    Label,
    Written,
    Extension,
    Valid,
    File,
    Card,
    New,
    Status,
    Country,
};
inline constexpr int kViewColumns = 13;

// Rows by what rewriting the cards does with their numbers.
enum class ChangesFilter : std::uint8_t {
    All,
    WillChange,
    LeftAsWritten, // invalid, ambiguous, special
    AlreadyInternational,
};

// Which rows are shown. All conditions hold together.
struct ViewFilter {
    // Matched, ignoring case (Unicode case folding), in the name, the label,
    // the number as written, its E.164 form and the form the table shows
    // (format); a search that is digits and separators only (" +-.()/") with
    // at least one digit also matches the same digits in any of these forms.
    std::string search;
    NumberFormat format = NumberFormat::International;
    bool validOnly = false;
    // Bit k set: rows of NumberKind k are shown. All bits: no kind filter.
    std::uint32_t kinds = (std::uint32_t { 1 } << kNumberKindCount) - 1;
    // The first row (in reading order) of each number (its dedupKey, as the
    // companion's --dedup compares them) among the rows the other conditions
    // keep.
    bool onePerNumber = false;
    // By the rows' ContactStore::Change.
    ChangesFilter changes = ChangesFilter::All;
    // Only the rows of numbers (E.164 form) that cards of different names
    // share (see SharedNumbers), among those the other conditions keep, the
    // rows of one number together: the numbers in the order they first come,
    // each one's rows in reading order. Takes the place of the sort and of
    // one row per number.
    bool shared = false;

    bool operator==(const ViewFilter&) const = default;
};

struct ViewSort {
    int column = -1; // a ViewColumn; -1: reading order
    bool descending = false;

    bool operator==(const ViewSort&) const = default;
};

// The rows shown, in the order shown: the store's rows that pass the filter,
// sorted stably by the column (so equal rows keep their reading order).
// (With filter.shared, the shared numbers' order instead.) Number sorts by the E.164 form (numbers without one after
// the others, by the number as written), Card numerically, File by the file's name, Kind by its name. files[i] is the
// name of file number i. stop, when it turns true, ends the work early with an empty result.
std::vector<std::uint32_t> buildView(const ContactStore& store, const std::vector<std::string>& files,
    const ViewFilter& filter, const ViewSort& sort, const std::atomic<bool>* stop = nullptr);

// Whether one row passes the filter's search, validity and kind conditions
// (not onePerNumber, which depends on the rows before it). One matcher serves
// one thread.
class RowMatcher {
public:
    explicit RowMatcher(const ViewFilter& filter);
    bool operator()(const ContactStore& store, std::size_t row) const;

    // Whether every row `to` keeps is among those `from` keeps, so that the
    // rows `to` shows are those `from` shows that match it, in the same
    // order: the same conditions and number form, a search that only grows
    // and, when it is a number, grows from one that already had digits (a
    // search of separators only matches no digits). One row per number
    // depends on the rows before, so it never narrows.
    static bool narrows(const ViewFilter& from, const ViewFilter& to);

private:
    bool searchMatches(std::string_view text) const;

    ViewFilter m_filter;
    std::string m_folded; // the search, case-folded
    std::string m_digits; // its digits, when it is a number
    bool m_shownForm = false; // the search may match the shown form
    mutable std::string m_scratch;
};

// Case-folded UTF-8 (ICU's full case folding; ASCII is lower-cased without
// ICU). Text that is not valid UTF-8 folds its ASCII letters only.
void foldCase(std::string_view text, std::string& out);

// The rows `to` shows, taken from the rows shown under a filter it narrows
// (see RowMatcher::narrows). Empty when stopped.
std::vector<std::uint32_t> narrowView(const ContactStore& store, const std::vector<std::uint32_t>& shown,
    const ViewFilter& to, const std::atomic<bool>* stop = nullptr);

} // namespace qv::contacts
