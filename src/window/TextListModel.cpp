#include "TextListModel.h"

namespace qv {

std::string TextListModel::text(std::size_t index) const
{
    checkIndex(index);
    return m_texts[index - 1];
}

void TextListModel::add(const std::string& text)
{
    const int row = static_cast<int>(m_texts.size());
    beginInsertRows(QModelIndex(), row, row);
    m_texts.push_back(text);
    endInsertRows();
}

void TextListModel::remove(std::size_t index)
{
    checkIndex(index);
    const int row = static_cast<int>(index - 1);
    beginRemoveRows(QModelIndex(), row, row);
    m_texts.erase(m_texts.begin() + row);
    endRemoveRows();
}

void TextListModel::clear()
{
    if (m_texts.empty())
        return;
    beginResetModel();
    m_texts.clear();
    endResetModel();
}

void TextListModel::setText(std::size_t index, const std::string& text)
{
    checkIndex(index);
    m_texts[index - 1] = text;
    const QModelIndex changed = this->index(static_cast<int>(index - 1), 0);
    Q_EMIT dataChanged(changed, changed, { Qt::DisplayRole });
}

} // namespace qv
