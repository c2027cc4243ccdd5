#pragma once

#include "commands/ResultRowStore.h"
#include "window/ReportListModel.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The results list (ListView2): one text per row, in the order found, held in
// a compact store (about 9 bytes for a row of digits) so that millions of rows
// fit.
//
// The extraction run adds its rows with addDeferred() and announces them in
// batches (see ReportListModel::flushAdded()).
class ResultsListModel final : public ReportListModel {
    Q_OBJECT
public:
    using ReportListModel::ReportListModel;

    // ReportList
    std::size_t count() const override { return m_rows.size(); }
    std::string text(std::size_t index) const override;
    void add(const std::string& text) override;
    void remove(std::size_t index) override;
    void clear() override;
    void addDeferred(std::string_view text) override { m_rows.append(text); }
    void removeMany(const std::vector<std::size_t>& positions) override;
    std::uint64_t changeCount() const override { return m_changes; }

    void setText(std::size_t index, const std::string& text);

    // Bytes the rows hold (capacity included).
    std::size_t bytesHeld() const noexcept { return m_rows.bytesHeld(); }

protected:
    std::size_t storedCount() const override { return m_rows.size(); }
    std::string storedText(std::size_t row) const override { return m_rows.text(row); }

private:
    ResultRowStore m_rows;
    std::uint64_t m_changes = 0;
};

} // namespace qv
