#include "contacts/ContactView.h"

#include "contacts/ContactOutput.h"
#include "contacts/ContactRows.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace qv::contacts {

namespace {

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool containsNoCase(std::string_view text, std::string_view lowerNeedle)
{
    if (lowerNeedle.empty())
        return true;
    if (text.size() < lowerNeedle.size())
        return false;
    const auto it = std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
        [](char a, char b) { return lowerAscii(a) == b; });
    return it != text.end();
}

bool containsDigits(std::string_view text, std::string_view digits)
{
    // The digits of text in order, compared without copying.
    const std::size_t n = text.size();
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

// Sort keys of the non-text columns.
int validityRank(ContactStore::Validity v)
{
    return v == ContactStore::Validity::Yes ? 0 : v == ContactStore::Validity::No ? 1 : 2;
}

} // namespace

RowMatcher::RowMatcher(const ViewFilter& filter)
    : m_filter(filter)
{
    for (const char c : filter.search)
        m_lower.push_back(lowerAscii(c));
    const bool numeric
        = !filter.search.empty() && filter.search.find_first_not_of("0123456789 +-.()/") == std::string::npos;
    if (numeric)
        m_digits = digitsOf(filter.search);
}

bool RowMatcher::operator()(const ContactStore& store, std::size_t row) const
{
    if (m_filter.validOnly && store.validity(row) != ContactStore::Validity::Yes)
        return false;
    if ((m_filter.kinds >> static_cast<unsigned>(store.kind(row)) & 1U) == 0)
        return false;
    if (m_lower.empty())
        return true;
    using T = ContactStore::Text;
    for (const T t : { T::Name, T::Label, T::Number, T::E164 }) {
        if (containsNoCase(store.text(row, t), m_lower))
            return true;
    }
    return !m_digits.empty()
        && (containsDigits(store.text(row, T::E164), m_digits) || containsDigits(store.text(row, T::Number), m_digits));
}

std::vector<std::uint32_t> buildView(const ContactStore& store, const std::vector<std::string>& files,
    const ViewFilter& filter, const ViewSort& sort, const std::atomic<bool>* stop)
{
    const auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
    std::vector<std::uint32_t> rows;
    const RowMatcher matches(filter);
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < store.size(); ++i) {
        if ((i & 0xFFFF) == 0 && stopped())
            return {};
        if (!matches(store, i))
            continue;
        if (filter.onePerNumber) {
            if (!seen.insert(dedupKey(store.text(i, ContactStore::E164), store.text(i, ContactStore::Number))).second)
                continue;
        }
        rows.push_back(static_cast<std::uint32_t>(i));
    }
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
        less = [&store](
                   std::uint32_t a, std::uint32_t b) { return kindLabel(store.kind(a)) < kindLabel(store.kind(b)); };
        break;
    case ViewColumn::Valid:
        less = [&store](std::uint32_t a, std::uint32_t b) {
            return validityRank(store.validity(a)) < validityRank(store.validity(b));
        };
        break;
    case ViewColumn::File:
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
        return sort.descending ? less(b, a) : less(a, b);
    };
    std::stable_sort(rows.begin(), rows.end(), compare);
    if (halted)
        return {};
    return rows;
}

} // namespace qv::contacts
