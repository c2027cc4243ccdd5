#pragma once

#include <QHeaderView>
#include <QTableView>

namespace qv {

class ReportListModel;

// A list in report style: a header, one line per item, fixed row heights (so
// a long list scrolls without measuring every row). A table view without row
// headers or grid keeps only a few bytes per row of its own and appends rows
// without laying out the whole list again, which matters at millions of rows.
// Column widths follow the model's widths in twips; the user may drag the
// column divider to reveal long texts.
class ReportListView : public QTableView {
    Q_OBJECT
public:
    explicit ReportListView(QWidget* parent = nullptr);
    void setReportModel(ReportListModel* model);
    // The column header.
    QHeaderView* header() const { return horizontalHeader(); }
};

} // namespace qv
