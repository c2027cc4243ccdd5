#pragma once

#include "contacts/ContactStore.h"
#include "contacts/ContactView.h"
#include "contacts/PhoneNormaliser.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// The table of the Format window: the rows of a view (contacts/ContactView.h)
// over a row store, one row per telephone entry, in the columns of
// contacts::ViewColumn. Numbers are put in the chosen form only when a row is
// asked for (the rows on screen), never all at once. Sorting is the view's:
// the model itself does not sort.
class FormatTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FormatTableModel(QObject* parent = nullptr);

    // The store and the names of its files; both must outlive the model or
    // be replaced before they go. Empties the table.
    void setSource(const contacts::ContactStore* store, const std::vector<std::string>* files);
    // The rows shown, as indexes into the store. A view that extends the one
    // shown (rows read since) inserts rows; any other resets the table.
    void setView(std::vector<std::uint32_t> rows);
    const std::vector<std::uint32_t>& view() const { return m_view; }
    void setNumberFormat(contacts::NumberFormat format);
    contacts::NumberFormat numberFormat() const { return m_format; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Where the cells' texts come from (the session, for the rewrite's review
    // columns too); without, contacts::viewCellText.
    void setCells(std::function<std::string(std::uint32_t row, int column, contacts::NumberFormat format)> cells)
    {
        m_cells = std::move(cells);
    }

    // A cell's text (also for copying). The Number column of a row whose
    // number could not be read shows the number as written. The File column
    // shows the file's name, with this, its path, in a tooltip.
    std::string cellText(std::uint32_t storeRow, int column) const
    {
        return m_cells ? m_cells(storeRow, column, m_format) : cellText(*m_store, m_files, storeRow, column, m_format);
    }
    // The same for any store, files and number format: callable on any thread.
    static std::string cellText(const contacts::ContactStore& store, const std::vector<std::string>* files,
        std::uint32_t storeRow, int column, contacts::NumberFormat format);
    static const char* columnTitle(int column);

private:
    const contacts::ContactStore* m_store = nullptr;
    const std::vector<std::string>* m_files = nullptr;
    std::vector<std::uint32_t> m_view;
    contacts::NumberFormat m_format = contacts::NumberFormat::International;
    std::function<std::string(std::uint32_t, int, contacts::NumberFormat)> m_cells;
};

} // namespace qv
