#include "ReportListView.h"

#include "ReportListModel.h"
#include "Twips.h"

#include <QHeaderView>

namespace qv {

ReportListView::ReportListView(QWidget* parent)
    : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
}

void ReportListView::setReportModel(ReportListModel* model)
{
    setModel(model);
    model->setSelectionModel(selectionModel());
    connect(model, &ReportListModel::columnWidthChanged, this,
        [this](int column, int widthTwips) { header()->resizeSection(column, twipsToPixels(widthTwips)); });
}

} // namespace qv
