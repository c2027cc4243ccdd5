#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The list contract both lists of the window keep, and what the exporters read.
// Positions are 1-based, as the commands count them. Texts are UTF-8 (paths may
// hold any bytes).
class ReportList {
public:
    virtual ~ReportList() = default;

    // Columns.
    virtual std::size_t columnCount() const = 0;
    virtual std::string columnHeader(std::size_t column) const = 0; // 1-based
    virtual void addColumn(const std::string& header, int widthTwips) = 0;

    // Items. count() is read afresh at every call: the list may change while a
    // command yields.
    virtual std::size_t count() const = 0;
    virtual std::string text(std::size_t index) const = 0;
    // Sub-item k (1-based, for the columns after the first); "" when unset.
    virtual std::string subItem(std::size_t index, std::size_t k) const = 0;
    // A list without check boxes reads every item as checked.
    virtual bool checked(std::size_t index) const = 0;

    virtual void add(const std::string& text) = 0;
    virtual void remove(std::size_t index) = 0; // later items move up by one
    virtual void clear() = 0;

    // The current item, 0 for none.
    virtual std::size_t selectedIndex() const = 0;

    // Appends an item for a loop that adds very many: reads through this
    // interface see it at once, but a list shown on screen may announce such
    // items to its views only at the next flushAdded(), in one batch. A list
    // without views simply adds it.
    virtual void addDeferred(std::string_view text) { add(std::string(text)); }
    virtual void flushAdded() { }

    // Removes the items at the given positions (1-based, ascending, no
    // repeats) in one step; later items move up. Throws Failure
    // (Errc::IndexOutOfBounds) before removing anything when a position is out
    // of range.
    virtual void removeMany(const std::vector<std::size_t>& positions);

    // Grows by one at every change other than an append (remove, clear,
    // setting a text): a command that remembers positions across a yield
    // compares it to learn whether those positions still hold. A list that
    // does not keep it returns 0 for ever.
    virtual std::uint64_t changeCount() const { return 0; }
};

} // namespace qv
