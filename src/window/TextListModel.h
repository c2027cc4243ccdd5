#pragma once

#include "ReportListModel.h"

#include <string>
#include <vector>

namespace qv {

// A window list held as a vector of texts (raw bytes), in the order added;
// duplicates allowed, never sorted. Entries added with addDeferred() are
// stored at once and announced to the views in one batch at flushAdded() (or
// at the next other change), so a scan adding many entries costs one
// insertion per batch.
class TextListModel : public ReportListModel {
    Q_OBJECT
public:
    using ReportListModel::ReportListModel;

    std::size_t count() const override { return m_texts.size(); }
    std::string text(std::size_t index) const override;
    void add(const std::string& text) override;
    void addDeferred(std::string_view text) override { m_texts.emplace_back(text); }
    void flushAdded() override;
    void remove(std::size_t index) override;
    void clear() override;

    // Exchanges the texts of two entries (1-based); the rows stay in place.
    void setText(std::size_t index, const std::string& text);

protected:
    std::size_t storedCount() const override { return m_texts.size(); }
    std::string storedText(std::size_t row) const override { return m_texts[row]; }
    std::size_t viewCount() const override { return m_shown; }

private:
    std::vector<std::string> m_texts;
    std::size_t m_shown = 0;  // entries the views know of; the rest wait for flushAdded()
};

} // namespace qv
