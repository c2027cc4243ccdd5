#pragma once

#include <QTreeView>

namespace qv {

class ReportListModel;

// A list in report style: a header, one line per item, no tree decoration,
// uniform row heights (so a long list scrolls without measuring every row).
// Column widths follow the model's widths in twips; the user may drag the
// column divider to reveal long texts.
class ReportListView : public QTreeView {
    Q_OBJECT
public:
    explicit ReportListView(QWidget* parent = nullptr);
    void setReportModel(ReportListModel* model);
};

} // namespace qv
