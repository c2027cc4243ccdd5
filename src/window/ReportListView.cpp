/*
 * Sets up a table view to look and behave like a report-style list and ties it to a
 * ReportListModel. The view's selection model is handed to the model so that selectedIndex can
 * read it. The model's column-width signal resizes the matching header section.
 */
#include "window/ReportListView.h"

#include "window/ReportListModel.h"
#include "window/Twips.h"

#include <QHeaderView>

namespace qv {

ReportListView::ReportListView(QWidget* parent)
    : QTableView(parent)
{
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row is one text line plus 4 pixels high, so rows never need measuring.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    header()->setHighlightSections(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
}

void ReportListView::setReportModel(ReportListModel* model)
{
    setModel(model);
    // This has to come after setModel, because setModel gives the view a new selection model.
    model->setSelectionModel(selectionModel());
    connect(model, &ReportListModel::columnWidthChanged, this,
        [this](int column, int widthTwips) { header()->resizeSection(column, twipsToPixels(widthTwips)); });
}

} // namespace qv
