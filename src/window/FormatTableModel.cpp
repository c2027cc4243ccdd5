/*
 * Serves the rows of a contact store to Qt views. setSource binds a store and the names of its
 * files, setView picks which store rows are shown and in what order, and data turns each (row,
 * column) into text through cellText, which uses the setCells callback when one is set and
 * contacts::viewCellText otherwise. A view that only appends rows is announced as an insertion;
 * any other change resets the model. A format change repaints only the Number column, and rows
 * whose E164 text is empty are drawn as unread.
 */
#include "window/FormatTableModel.h"

#include "contacts/ViewText.h"
#include "window/Utf8Text.h"

#include <QBrush>
#include <QFileInfo>
#include <QFont>
#include <QPalette>
#include <algorithm>

namespace qv {

using contacts::ContactStore;
using contacts::ViewColumn;

FormatTableModel::FormatTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void FormatTableModel::setSource(const ContactStore* store, const std::vector<std::string>* files)
{
    beginResetModel();
    m_store = store;
    m_files = files;
    // Swapping with an empty vector also frees the old capacity, which clear() would keep; it is
    // done inside the reset so no view still holds rows that index into the previous store.
    std::vector<std::uint32_t>().swap(m_view); // its room too
    endResetModel();
}

void FormatTableModel::setView(std::vector<std::uint32_t> rows)
{
    // For example, shown {4,7} and new {4,7,9,2}: the old rows are a prefix, so rows 2..3 are
    // inserted. An empty shown view never counts as extended and goes to the reset below.
    const bool extends
        = !m_view.empty() && rows.size() > m_view.size() && std::equal(m_view.begin(), m_view.end(), rows.begin());
    if (extends) {
        beginInsertRows({}, static_cast<int>(m_view.size()), static_cast<int>(rows.size()) - 1);
        m_view = std::move(rows);
        endInsertRows();
        return;
    }
    // An identical view, including two empty ones, sends no signal at all.
    if (rows == m_view)
        return;
    beginResetModel();
    m_view = std::move(rows);
    endResetModel();
}

void FormatTableModel::setNumberFormat(contacts::NumberFormat format)
{
    if (format == m_format)
        return;
    m_format = format;
    // With no rows, rowCount() - 1 would be -1 and give an invalid index, so nothing is signalled.
    if (!m_view.empty()) {
        const int column = static_cast<int>(ViewColumn::Number);
        // Only the Number column's text depends on the format, so only it is repainted.
        Q_EMIT dataChanged(index(0, column), index(rowCount() - 1, column));
    }
}

int FormatTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent index has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_view.size());
}

int FormatTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : contacts::kViewColumns;
}

const char* FormatTableModel::columnTitle(int column)
{
    return contacts::viewColumnTitle(column);
}

// Static, so it works only from its arguments and touches no model member.
std::string FormatTableModel::cellText(const ContactStore& s, const std::vector<std::string>* files, std::uint32_t row,
    int column, contacts::NumberFormat format)
{
    return contacts::viewCellText(s, files, row, column, format);
}

QVariant FormatTableModel::data(const QModelIndex& index, int role) const
{
    // checkIndex rejects rows outside the view before m_view is indexed; with no store, every role
    // is empty.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || m_store == nullptr)
        return {};
    // The model's row is a position in the view; the view maps it to the row in the store.
    const std::uint32_t row = m_view[static_cast<std::size_t>(index.row())];
    const bool numberColumn = index.column() == static_cast<int>(ViewColumn::Number);
    // Only a Number cell can be unread: its row has no E164 text, so the number appears as
    // written.
    const bool unread = numberColumn && m_store->text(row, ContactStore::E164).empty();
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == static_cast<int>(ViewColumn::File))
            return QFileInfo(fromUtf8(cellText(row, index.column()))).fileName();
        return fromUtf8(cellText(row, index.column()));
    case Qt::ToolTipRole:
        if (index.column() == static_cast<int>(ViewColumn::File))
            return fromUtf8(cellText(row, index.column()));
        if (unread)
            return tr("This number could not be read, so it is shown as written: numbers are read with the rules of "
                      "each country's numbering plan");
        return {};
    case Qt::FontRole:
        if (unread) {
            QFont italic;
            italic.setItalic(true);
            return italic;
        }
        return {};
    case Qt::ForegroundRole:
        if (unread)
            return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == static_cast<int>(ViewColumn::Card))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

// Only horizontal display titles are this model's; vertical headers and other roles use the base
// class.
QVariant FormatTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromLatin1(columnTitle(section));
}

} // namespace qv
