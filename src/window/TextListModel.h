#pragma once

#include "window/ReportListModel.h"

#include <string>
#include <vector>

namespace qv {

// A window list held as a vector of texts (raw bytes), in the order added;
// duplicates allowed, never sorted. A scan adds its entries with addDeferred()
// and announces them in batches (see ReportListModel::flushAdded()).
class TextListModel : public ReportListModel {
    Q_OBJECT
public:
    using ReportListModel::ReportListModel;

    std::size_t count() const override { return m_texts.size(); }
    std::string text(std::size_t index) const override;
    void add(const std::string& text) override;
    void addDeferred(std::string_view text) override { m_texts.emplace_back(text); }
    void remove(std::size_t index) override;
    void clear() override;

    // Exchanges the texts of two entries (1-based); the rows stay in place.
    void setText(std::size_t index, const std::string& text);

protected:
    std::size_t storedCount() const override { return m_texts.size(); }
    std::string storedText(std::size_t row) const override { return m_texts[row]; }

private:
    std::vector<std::string> m_texts;
};

} // namespace qv
