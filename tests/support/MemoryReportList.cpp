/*
 * Keeps the report list's columns and items in vectors and addresses them by 1-based numbers: item
 * 1 is m_items[0] and sub-item 1 is subItems[0]. Item reads go through at(), so item number 0
 * wraps to the largest size_t and throws std::out_of_range. Only remove throws a Failure, and only
 * remove and clear raise the change count.
 */
#include "MemoryReportList.h"

#include "foundation/Failure.h"

#include <stdexcept>

namespace qv {

void MemoryReportList::addColumn(const std::string& header, int widthTwips)
{
    m_headers.push_back(header);
    m_widths.push_back(widthTwips);
}

std::string MemoryReportList::subItem(std::size_t index, std::size_t k) const
{
    const Item& item = m_items.at(index - 1);
    // Asking for sub-item 0, or for one past those set, gives an empty string instead of throwing.
    if (k == 0 || k > item.subItems.size())
        return {};
    return item.subItems[k - 1];
}

bool MemoryReportList::checked(std::size_t index) const
{
    const Item& item = m_items.at(index - 1);
    // Without check boxes every item reads as checked, whatever its stored flag holds.
    return !m_checkBoxes || item.checked;
}

void MemoryReportList::remove(std::size_t index)
{
    if (index == 0 || index > m_items.size())
        throw Failure(Errc::IndexOutOfBounds);
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index - 1));
    ++m_changes;
    // Keeps the selection on the same item: removing item 2 while item 5 is selected leaves 4, and
    // removing the selected item clears the selection to 0.
    if (m_selected == index)
        m_selected = 0;
    else if (m_selected > index)
        --m_selected;
}

void MemoryReportList::setSubItem(std::size_t index, std::size_t k, const std::string& text)
{
    Item& item = m_items.at(index - 1);
    // Setting sub-item 3 on an item with one sub-item also creates sub-item 2 as an empty string.
    if (item.subItems.size() < k)
        item.subItems.resize(k);
    item.subItems[k - 1] = text;
}

std::vector<std::string> MemoryReportList::texts() const
{
    std::vector<std::string> out;
    out.reserve(m_items.size());
    for (const auto& item : m_items)
        out.push_back(item.text);
    return out;
}

} // namespace qv
