/*
 * Filters and sorts a ContactStore's rows into lists of row indexes for the view. A RowMatcher is
 * built once per filter: it folds the search's case, takes the digits of a search that looks like
 * a number, and notes whether the search could match a formatted number. It then applies the
 * validity, kind and change filters before any text search. buildView scans the whole store,
 * optionally grouping shared numbers or keeping one row per number, then stable-sorts by a column.
 * narrowView rescans only the rows already shown, which is sound when narrows says the new filter
 * can only drop rows. Both check the stop flag every 65536 rows and return an empty list when
 * stopped.
 */
#include "contacts/ContactView.h"

#include "contacts/ContactOutput.h"
#include "contacts/ContactRows.h"
#include "contacts/SharedNumbers.h"

#include <algorithm>
#include <functional>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unordered_set>

namespace qv::contacts {

namespace {

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether foldedNeedle (non-empty) is in ASCII text, ignoring case.
bool containsAsciiNoCase(std::string_view text, std::string_view foldedNeedle)
{
    // Only the text's characters are lowered, because the needle was folded by the caller.
    return std::search(text.begin(), text.end(), foldedNeedle.begin(), foldedNeedle.end(), [](char a, char b) {
        return lowerAscii(a) == b;
    }) != text.end();
}

// The characters the shown forms of a number are written with.
constexpr std::string_view kShownFormCharacters = "0123456789 +-().:/tel";

bool containsDigits(std::string_view text, std::string_view digits)
{
    // The digits of text in order, compared without copying.
    const std::size_t n = text.size();
    // Each digit of text is tried as a start; non-digits in between are skipped, and the first
    // mismatch abandons that start. Example: "+44 (20) 7946" holds the digits "4420" from its
    // first '4'.
    for (std::size_t start = 0; start < n; ++start) {
        if (text[start] < '0' || text[start] > '9')
            continue;
        std::size_t i = start;
        std::size_t matched = 0;
        while (i < n && matched < digits.size()) {
            const char c = text[i++];
            if (c < '0' || c > '9')
                continue;
            if (c != digits[matched])
                break;
            ++matched;
        }
        if (matched == digits.size())
            return true;
    }
    return false;
}

bool changeMatches(ChangesFilter filter, ContactStore::Change change)
{
    using C = ContactStore::Change;
    switch (filter) {
    case ChangesFilter::All:
        return true;
    case ChangesFilter::WillChange:
        return change == C::WillChange;
    case ChangesFilter::LeftAsWritten:
        return change == C::LeftAsWritten;
    case ChangesFilter::AlreadyInternational:
        return change == C::AlreadyInternational;
    }
    // Reached only by a value outside the enum, which matches no filter.
    return false;
}

// Sort keys of the non-text columns.
int validityRank(ContactStore::Validity v)
{
    // Yes sorts before No, and both before None.
    return v == ContactStore::Validity::Yes ? 0 : v == ContactStore::Validity::No ? 1 : 2;
}

} // namespace

void foldCase(std::string_view text, std::string& out)
{
    out.clear();
    if (!isAscii(text)) {
        // Buffers kept per thread: a search folds the names of every row.
        thread_local std::vector<UChar> utf16;
        thread_local std::vector<UChar> folded;
        UErrorCode status = U_ZERO_ERROR;
        const auto length = static_cast<std::int32_t>(text.size());
        // A UTF-8 text never has more UTF-16 code units than bytes, so length + 1 units hold it
        // with its terminator.
        utf16.resize(static_cast<std::size_t>(length) + 1);
        std::int32_t units = 0;
        u_strFromUTF8(utf16.data(), length + 1, &units, text.data(), length, &status);
        // Full folding may lengthen the text ("ß" folds to "ss"), never more
        // than threefold in UTF-16 code units.
        folded.resize(static_cast<std::size_t>(units) * 3 + 1);
        std::int32_t foldedUnits = 0;
        if (U_SUCCESS(status))
            foldedUnits = u_strFoldCase(folded.data(), static_cast<std::int32_t>(folded.size()), utf16.data(), units,
                U_FOLD_CASE_DEFAULT, &status);
        std::int32_t bytes = 0;
        if (U_SUCCESS(status)) {
            // One UTF-16 code unit never needs more than three UTF-8 bytes.
            out.resize(static_cast<std::size_t>(foldedUnits) * 3);
            u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &bytes, folded.data(), foldedUnits, &status);
        }
        if (U_SUCCESS(status)) {
            out.resize(static_cast<std::size_t>(bytes));
            return;
        }
        // On any ICU failure the text is lowered as ASCII instead, with non-ASCII bytes left as
        // they are.
        out.clear();
    }
    for (const char c : text)
        out.push_back(lowerAscii(c));
}

RowMatcher::RowMatcher(const ViewFilter& filter)
    : m_filter(filter)
{
    foldCase(filter.search, m_folded);
    // Numeric means only digits and the separators a written number uses. Example: "+44 20" gives
    // the digits "4420". m_shownForm uses the folded search, so "Tel:+44" qualifies as well.
    const bool numeric
        = !filter.search.empty() && filter.search.find_first_not_of("0123456789 +-.()/") == std::string::npos;
    if (numeric)
        m_digits = digitsOf(filter.search);
    m_shownForm = !m_folded.empty() && m_folded.find_first_not_of(kShownFormCharacters) == std::string::npos;
}

bool RowMatcher::searchMatches(std::string_view text) const
{
    // A text shorter than the folded search cannot contain it.
    if (isAscii(text))
        return text.size() >= m_folded.size() && containsAsciiNoCase(text, m_folded);
    foldCase(text, m_scratch);
    return m_scratch.find(m_folded) != std::string::npos;
}

bool RowMatcher::operator()(const ContactStore& store, std::size_t row) const
{
    // The cheap checks on numbers run before any text is searched.
    if (m_filter.validOnly && store.validity(row) != ContactStore::Validity::Yes)
        return false;
    // kinds is a bit mask with one bit per NumberKind value.
    if ((m_filter.kinds >> static_cast<unsigned>(store.kind(row)) & 1U) == 0)
        return false;
    if (m_filter.changes != ChangesFilter::All && !changeMatches(m_filter.changes, store.change(row)))
        return false;
    if (m_folded.empty())
        return true;
    using T = ContactStore::Text;
    for (const T t : { T::Name, T::Label, T::Number, T::E164 }) {
        if (searchMatches(store.text(row, t)))
            return true;
    }
    if (!m_digits.empty()
        && (containsDigits(store.text(row, T::E164), m_digits) || containsDigits(store.text(row, T::Number), m_digits)))
        return true;
    // The form the table shows: only a search written with its characters
    // can match it, so other searches never format a number.
    if (!m_shownForm && m_digits.empty())
        return false;
    const std::string_view e164 = store.text(row, T::E164);
    // The formatted form, written into m_scratch, is matched as text when the search uses only
    // shown-form characters, and by digits when the search was numeric.
    if (e164.empty() || !PhoneNormaliser::format(e164, store.text(row, T::Extension), m_filter.format, m_scratch))
        return false;
    return (m_shownForm && containsAsciiNoCase(m_scratch, m_folded))
        || (!m_digits.empty() && containsDigits(m_scratch, m_digits));
}

bool RowMatcher::narrows(const ViewFilter& from, const ViewFilter& to)
{
    // Shared and one-per-number views depend on other rows, not on each row alone, so they are
    // never narrowed; every other setting must be equal, and the new search must extend the old.
    if (to.onePerNumber || from.onePerNumber || to.shared || from.shared || from.changes != to.changes
        || from.validOnly != to.validOnly || from.kinds != to.kinds || from.format != to.format
        || to.search.size() <= from.search.size() || !to.search.starts_with(from.search))
        return false;
    // Folding is done character by character, so the folded longer search
    // starts with the folded shorter one; the digits of a number only grow
    // too, unless the shorter search had none, when it matched no digits.
    const RowMatcher shorter(from);
    const RowMatcher longer(to);
    // Example: "12" to "12a" narrows, since the longer search has no digits; "" to "1" does not,
    // since the shorter had no digits and the longer has.
    return longer.m_digits.empty() || !shorter.m_digits.empty();
}

std::vector<std::uint32_t> narrowView(const ContactStore& store, const std::vector<std::uint32_t>& shown,
    const ViewFilter& to, const std::atomic<bool>* stop)
{
    const RowMatcher matches(to);
    std::vector<std::uint32_t> rows;
    // Shown rows keep their order, so a sorted view stays sorted.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if ((i & 0xFFFF) == 0 && stop != nullptr && stop->load(std::memory_order_relaxed))
            return {};
        if (matches(store, shown[i]))
            rows.push_back(shown[i]);
    }
    return rows;
}

std::vector<std::uint32_t> buildView(const ContactStore& store, const std::vector<std::string>& files,
    const ViewFilter& filter, const ViewSort& sort, const std::atomic<bool>* stop)
{
    const auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
    std::vector<std::uint32_t> rows;
    const RowMatcher matches(filter);
    // SharedNumbers numbers its items in the order added, the same order as rows, so each item it
    // reports is mapped back to a row index. No sort is applied to this view.
    if (filter.shared) {
        SharedNumbers shared;
        for (std::size_t i = 0; i < store.size(); ++i) {
            if ((i & 0xFFFF) == 0 && stopped())
                return {};
            const std::string_view e164 = store.text(i, ContactStore::E164);
            if (e164.empty() || !matches(store, i))
                continue;
            shared.add(e164, store.text(i, ContactStore::Name));
            rows.push_back(static_cast<std::uint32_t>(i));
        }
        std::vector<std::uint32_t> grouped;
        shared.forEachShared([&](std::uint32_t item) { grouped.push_back(rows[item]); });
        return grouped;
    }
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < store.size(); ++i) {
        if ((i & 0xFFFF) == 0 && stopped())
            return {};
        if (!matches(store, i))
            continue;
        // The first row of each dedupKey in store order is kept, before any sort.
        if (filter.onePerNumber) {
            if (!seen.insert(dedupKey(store.text(i, ContactStore::E164), store.text(i, ContactStore::Number))).second)
                continue;
        }
        rows.push_back(static_cast<std::uint32_t>(i));
    }
    // An out-of-range column leaves the rows in store order.
    if (sort.column < 0 || sort.column >= kViewColumns)
        return rows;

    using T = ContactStore::Text;
    std::function<bool(std::uint32_t, std::uint32_t)> less;
    const auto byText = [&store](T t) {
        return [&store, t](std::uint32_t a, std::uint32_t b) { return store.text(a, t) < store.text(b, t); };
    };
    switch (static_cast<ViewColumn>(sort.column)) {
    case ViewColumn::Name:
        less = byText(T::Name);
        break;
    case ViewColumn::Type:
        less = byText(T::Type);
        break;
    case ViewColumn::Label:
        less = byText(T::Label);
        break;
    case ViewColumn::Written:
        less = byText(T::Number);
        break;
    case ViewColumn::Extension:
        less = byText(T::Extension);
        break;
    case ViewColumn::Number:
        // Rows with a number in E.164 come first; rows without one are ordered by their written
        // number, and equal E.164 values compare as equal.
        less = [&store](std::uint32_t a, std::uint32_t b) {
            const std::string_view ea = store.text(a, T::E164);
            const std::string_view eb = store.text(b, T::E164);
            if (ea.empty() != eb.empty())
                return eb.empty();
            if (ea != eb)
                return ea < eb;
            return ea.empty() && store.text(a, T::Number) < store.text(b, T::Number);
        };
        break;
    case ViewColumn::Kind:
        // Kinds sort by their labels' text, not their enum order.
        less = [&store](
                   std::uint32_t a, std::uint32_t b) { return kindLabel(store.kind(a)) < kindLabel(store.kind(b)); };
        break;
    case ViewColumn::Valid:
        less = [&store](std::uint32_t a, std::uint32_t b) {
            return validityRank(store.validity(a)) < validityRank(store.validity(b));
        };
        break;
    case ViewColumn::File:
        // Files sort by name, falling back to their numbers when these are equal or have no name
        // in files.
        less = [&store, &files](std::uint32_t a, std::uint32_t b) {
            const std::uint32_t fa = store.file(a);
            const std::uint32_t fb = store.file(b);
            if (fa == fb || fa >= files.size() || fb >= files.size())
                return fa < fb;
            return files[fa] < files[fb];
        };
        break;
    case ViewColumn::Card:
        less = [&store](std::uint32_t a, std::uint32_t b) { return store.card(a) < store.card(b); };
        break;
    case ViewColumn::Status:
        // Statuses sort in the order of the Change enum.
        less = [&store](std::uint32_t a, std::uint32_t b) { return store.change(a) < store.change(b); };
        break;
    case ViewColumn::New:
    case ViewColumn::Country:
        // These columns leave the rows in store order.
        return rows;
    }
    // Checks for stop now and then; a stopped sort ends with its comparisons
    // answering "equal", which ends it quickly.
    std::size_t count = 0;
    bool halted = false;
    const auto compare = [&](std::uint32_t a, std::uint32_t b) {
        if (halted)
            return false;
        if ((++count & 0xFFFF) == 0 && stopped()) {
            halted = true;
            return false;
        }
        // Swapping the arguments reverses the order but keeps equal rows in store order under
        // stable_sort.
        return sort.descending ? less(b, a) : less(a, b);
    };
    std::stable_sort(rows.begin(), rows.end(), compare);
    // A halted sort has left the rows in a partial order, so none are returned.
    if (halted)
        return {};
    return rows;
}

} // namespace qv::contacts
