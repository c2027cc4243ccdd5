/*
 * Implements the Qt table model side of a window list: columns and their widths in twips, display
 * texts, the current item taken from the view's selection, and the delayed announcement of rows
 * added in bulk. Subclasses store the texts; this class reads them through storedCount and
 * storedText and shows only the first m_shown rows to the views. Rows added by addDeferred
 * therefore stay unseen by Qt until flushAdded runs. List indexes are 1-based and checked by
 * throwing Failure; Qt rows are 0-based.
 */
#include "window/ReportListModel.h"

#include "foundation/Failure.h"
#include "window/Utf8Text.h"

#include <QItemSelectionModel>

namespace qv {

ReportListModel::ReportListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void ReportListModel::setSelectionModel(QItemSelectionModel* selection)
{
    m_selection = selection;
}

void ReportListModel::addColumn(const std::string& header, int widthTwips)
{
    // The new column goes at the end, so its 0-based position is the old column count.
    const int column = static_cast<int>(m_headers.size());
    beginInsertColumns(QModelIndex(), column, column);
    m_headers.push_back(header);
    m_widths.push_back(widthTwips);
    endInsertColumns();
    // A width of 0 (none given) leaves the view's default width alone; only positive widths are
    // sent to the view.
    if (widthTwips > 0)
        Q_EMIT columnWidthChanged(column, widthTwips);
}

void ReportListModel::setColumnWidthTwips(std::size_t column, int widthTwips)
{
    // Columns are 1-based here: with two columns, 1 and 2 are valid, while 0 and 3 throw.
    if (column == 0 || column > m_widths.size())
        throw Failure(Errc::IndexOutOfBounds);
    m_widths[column - 1] = widthTwips;
    Q_EMIT columnWidthChanged(static_cast<int>(column - 1), widthTwips);
}

QString ReportListModel::displayText(const std::string& bytes)
{
    QString text = fromUtf8(bytes);
    for (QChar& c : text) {
        // CR and LF each become one arrow, so "a\r\nb" shows as a, two arrows, b, and every row
        // stays one line high.
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QChar(0x21B5); // downwards arrow with corner leftwards
    }
    return text;
}

void ReportListModel::checkIndex(std::size_t index) const
{
    // The check is against the stored rows, not m_shown, so rows added by addDeferred and not yet
    // flushed are already valid indexes.
    if (index == 0 || index > storedCount())
        throw Failure(Errc::IndexOutOfBounds);
}

std::string ReportListModel::subItem(std::size_t index, std::size_t) const
{
    checkIndex(index);
    return {}; // the window's lists hold one text per item
}

bool ReportListModel::checked(std::size_t index) const
{
    checkIndex(index);
    return true; // no check boxes are shown
}

std::size_t ReportListModel::selectedIndex() const
{
    if (!m_selection)
        return 0;
    const QModelIndex current = m_selection->currentIndex();
    // A current row that is not selected counts as no selection and gives 0.
    if (!current.isValid() || !m_selection->isRowSelected(current.row(), QModelIndex()))
        return 0;
    return static_cast<std::size_t>(current.row()) + 1;
}

void ReportListModel::flushAdded()
{
    const std::size_t stored = storedCount();
    // With nothing waiting, this returns before beginInsertRows can be called with an empty range.
    if (m_shown >= stored)
        return;
    // The rows are stored already; the views see them from endInsertRows on.
    beginInsertRows(QModelIndex(), static_cast<int>(m_shown), static_cast<int>(stored - 1));
    m_shown = stored;
    endInsertRows();
}

int ReportListModel::rowCount(const QModelIndex& parent) const
{
    // Views see only the rows already announced, so their row count matches the insert signals
    // they have received.
    return parent.isValid() ? 0 : static_cast<int>(m_shown);
}

int ReportListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount(QModelIndex()))
        return {};
    if (role != Qt::DisplayRole)
        return {};
    // Every column after the first shows an empty text, matching subItem.
    if (index.column() != 0)
        return QString();
    return displayText(storedText(static_cast<std::size_t>(index.row())));
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= static_cast<int>(m_headers.size()))
        return {};
    const std::string& header = m_headers[static_cast<std::size_t>(section)];
    return fromUtf8(header);
}

} // namespace qv
