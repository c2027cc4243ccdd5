#include "TextListModel.h"

namespace qv {

std::string TextListModel::text(std::size_t index) const
{
    checkIndex(index);
    return m_texts[index - 1];
}

void TextListModel::add(const std::string& text)
{
    flushAdded();
    const int row = static_cast<int>(m_texts.size());
    beginInsertRows(QModelIndex(), row, row);
    m_texts.push_back(text);
    m_shown = m_texts.size();
    endInsertRows();
}

void TextListModel::flushAdded()
{
    if (m_shown >= m_texts.size())
        return;
    // The entries are stored already; the views see them from endInsertRows on.
    beginInsertRows(QModelIndex(), static_cast<int>(m_shown), static_cast<int>(m_texts.size() - 1));
    m_shown = m_texts.size();
    endInsertRows();
}

void TextListModel::remove(std::size_t index)
{
    checkIndex(index);
    flushAdded();
    const int row = static_cast<int>(index - 1);
    beginRemoveRows(QModelIndex(), row, row);
    m_texts.erase(m_texts.begin() + row);
    m_shown = m_texts.size();
    endRemoveRows();
}

void TextListModel::clear()
{
    if (m_texts.empty())
        return;
    beginResetModel();
    m_texts.clear();
    m_shown = 0;
    endResetModel();
}

void TextListModel::setText(std::size_t index, const std::string& text)
{
    checkIndex(index);
    flushAdded();
    m_texts[index - 1] = text;
    const QModelIndex changed = this->index(static_cast<int>(index - 1), 0);
    Q_EMIT dataChanged(changed, changed, { Qt::DisplayRole });
}

} // namespace qv
