#pragma once

#include "foundation/ReportList.h"

#include <string>
#include <vector>

namespace qv {

// A ReportList held in memory: for the command-line companion's exports and
// for tests. Columns and sub-items are kept as given; check boxes are off
// unless enabled, and then items start unchecked.
class MemoryReportList : public ReportList {
public:
    struct Item {
        std::string text;
        std::vector<std::string> subItems; // subItems[0] is sub-item 1
        bool checked = false;
    };

    std::size_t columnCount() const override { return m_headers.size(); }
    std::string columnHeader(std::size_t column) const override { return m_headers.at(column - 1); }
    void addColumn(const std::string& header, int widthTwips) override;

    std::size_t count() const override { return m_items.size(); }
    std::string text(std::size_t index) const override { return m_items.at(index - 1).text; }
    std::string subItem(std::size_t index, std::size_t k) const override;
    bool checked(std::size_t index) const override;

    void add(const std::string& text) override { m_items.push_back({ text, {}, false }); }
    void remove(std::size_t index) override;
    void clear() override
    {
        m_items.clear();
        m_selected = 0;
        ++m_changes;
    }
    std::uint64_t changeCount() const override { return m_changes; }
    std::size_t selectedIndex() const override { return m_selected; }

    // Extras for building fixtures.
    void setCheckBoxes(bool shown) { m_checkBoxes = shown; }
    void setSubItem(std::size_t index, std::size_t k, const std::string& text);
    void setChecked(std::size_t index, bool checked) { m_items.at(index - 1).checked = checked; }
    void select(std::size_t index) { m_selected = index; }
    std::vector<std::string> texts() const;
    std::vector<int> columnWidths() const { return m_widths; }

private:
    std::vector<std::string> m_headers;
    std::vector<int> m_widths;
    std::vector<Item> m_items;
    std::size_t m_selected = 0;
    bool m_checkBoxes = false;
    std::uint64_t m_changes = 0;
};

} // namespace qv
