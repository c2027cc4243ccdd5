/*
 * Keeps the results list's rows in a ResultRowStore and announces every change to the views
 * through the base class helpers. Removals, clears and text changes increase m_changes, which
 * changeCount reports; adds do not. A large batch removal becomes a single model reset.
 */
#include "window/ResultsListModel.h"

#include "foundation/Failure.h"

namespace qv {

namespace {
// Beyond this many rows at once, one reset is cheaper for the views than a
// removal signal per row.
constexpr std::size_t kMostSingleRemovals = 64;
} // namespace

std::string ResultsListModel::text(std::size_t index) const
{
    checkIndex(index);
    // Store rows are 0-based, so list index 1 is store row 0.
    return m_rows.text(index - 1);
}

void ResultsListModel::add(const std::string& text)
{
    appendRow([&] { m_rows.append(text); });
}

void ResultsListModel::remove(std::size_t index)
{
    removeRow(index, [&] { m_rows.erase(index - 1); });
    ++m_changes;
}

void ResultsListModel::clear()
{
    if (m_rows.empty())
        return;
    resetRows([&] { m_rows.clear(); });
    ++m_changes;
}

void ResultsListModel::removeMany(const std::vector<std::size_t>& positions)
{
    const std::size_t rows = m_rows.size();
    for (std::size_t k = 0; k < positions.size(); ++k) {
        // Positions must be 1-based, within the list and strictly increasing; duplicates or
        // out-of-order values throw before anything is removed.
        if (positions[k] == 0 || positions[k] > rows || (k > 0 && positions[k] <= positions[k - 1]))
            throw Failure(Errc::IndexOutOfBounds);
    }
    // Rows waiting from addDeferred are announced even when no positions are given.
    flushAdded();
    if (positions.empty())
        return;
    if (positions.size() <= kMostSingleRemovals) {
        // Removing from the end first keeps the earlier positions pointing at the same rows: {2,
        // 5} removes 5 and then 2. Each single removal counts as one change.
        for (auto it = positions.rbegin(); it != positions.rend(); ++it)
            remove(*it);
        return;
    }
    // More than 64 positions: the rows to drop are marked, the store keeps the rest in one pass,
    // and the whole batch counts as one change.
    std::vector<bool> keep(rows, true);
    for (const std::size_t position : positions)
        keep[position - 1] = false;
    resetRows([&] { m_rows.keepOnly(keep); });
    ++m_changes;
}

void ResultsListModel::setText(std::size_t index, const std::string& text)
{
    changeText(index, [&] {
        m_rows.setText(index - 1, text);
        ++m_changes;
    });
}

} // namespace qv
