#pragma once

#include "foundation/ReportList.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <string>
#include <utility>
#include <vector>

class QItemSelectionModel;

namespace qv {

// A window list: a Qt table model that keeps the list contract, shown by a view
// in report style. Columns are added by the program (none at first); each item
// is one text held as raw bytes and shown decoded as UTF-8. The lists show no
// check boxes, so every item reads as checked.
//
// The current item comes from the view's selection model: it is the view's
// current row while that row is selected.
class ReportListModel : public QAbstractTableModel, public ReportList {
    Q_OBJECT
public:
    explicit ReportListModel(QObject* parent = nullptr);

    void setSelectionModel(QItemSelectionModel* selection);

    // The width of a column in twips (0 when the program gave none).
    int columnWidthTwips(std::size_t column) const { return m_widths.at(column - 1); }
    void setColumnWidthTwips(std::size_t column, int widthTwips);

    // The text as shown: UTF-8 decoded, line breaks made visible so that every
    // row stays one line high.
    static QString displayText(const std::string& bytes);

    // ReportList
    std::size_t columnCount() const override { return m_headers.size(); }
    std::string columnHeader(std::size_t column) const override { return m_headers.at(column - 1); }
    void addColumn(const std::string& header, int widthTwips) override;
    std::string subItem(std::size_t index, std::size_t k) const override;
    bool checked(std::size_t index) const override;
    std::size_t selectedIndex() const override;
    // Rows stored by addDeferred() are read at once through the list contract;
    // the views learn of them in one batch here (one insertion per batch
    // instead of one per row), and every other change announces them first,
    // so the views never see a row move that they were not told of.
    void flushAdded() override;

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // A column's width changed; the view follows it.
    void columnWidthChanged(int column, int widthTwips);

protected:
    // Rows held, and the texts. Subclasses keep the texts.
    virtual std::size_t storedCount() const = 0;
    virtual std::string storedText(std::size_t row) const = 0; // 0-based
    void checkIndex(std::size_t index) const; // 1-based, throws Failure

    // The changes of the subclasses' stores, announced to the views. Each
    // announces the rows waiting from addDeferred() first.
    template <class Store> void appendRow(Store&& store)
    {
        flushAdded();
        const int row = static_cast<int>(storedCount());
        beginInsertRows(QModelIndex(), row, row);
        std::forward<Store>(store)();
        m_shown = storedCount();
        endInsertRows();
    }
    template <class Erase> void removeRow(std::size_t index, Erase&& erase) // 1-based
    {
        checkIndex(index);
        flushAdded();
        const int row = static_cast<int>(index - 1);
        beginRemoveRows(QModelIndex(), row, row);
        std::forward<Erase>(erase)();
        m_shown = storedCount();
        endRemoveRows();
    }
    template <class Change> void resetRows(Change&& change)
    {
        beginResetModel();
        std::forward<Change>(change)();
        m_shown = storedCount();
        endResetModel();
    }
    template <class Set> void changeText(std::size_t index, Set&& set) // 1-based
    {
        checkIndex(index);
        flushAdded();
        std::forward<Set>(set)();
        const QModelIndex changed = this->index(static_cast<int>(index - 1), 0);
        Q_EMIT dataChanged(changed, changed, { Qt::DisplayRole });
    }

private:
    std::vector<std::string> m_headers;
    std::size_t m_shown = 0; // rows the views know of; the rest wait for flushAdded()
    std::vector<int> m_widths;
    QPointer<QItemSelectionModel> m_selection;
};

} // namespace qv
