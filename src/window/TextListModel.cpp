/*
 * Holds the input list's texts in a plain vector, one string per item, and announces every change
 * through the base class helpers; list indexes are 1-based, vector positions 0-based.
 */
#include "window/TextListModel.h"

namespace qv {

std::string TextListModel::text(std::size_t index) const
{
    checkIndex(index);
    return m_texts[index - 1];
}

void TextListModel::add(const std::string& text)
{
    appendRow([&] { m_texts.push_back(text); });
}

void TextListModel::remove(std::size_t index)
{
    removeRow(index, [&] { m_texts.erase(m_texts.begin() + static_cast<std::ptrdiff_t>(index - 1)); });
}

void TextListModel::clear()
{
    // Clearing an empty list sends no reset to the views.
    if (m_texts.empty())
        return;
    resetRows([&] { m_texts.clear(); });
}

void TextListModel::setText(std::size_t index, const std::string& text)
{
    changeText(index, [&] { m_texts[index - 1] = text; });
}

} // namespace qv
