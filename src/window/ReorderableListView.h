#pragma once

#include "commands/ListReorder.h"

namespace qv {

class ReportListView;
class TextListModel;

// The input list's view as the reordering sees it: hit test and scrolling in
// the view's viewport coordinates, texts in the model, the selection and the
// list's own pointer on the view.
class ReorderableListView final : public ReorderableList {
public:
    ReorderableListView(ReportListView& view, TextListModel& model);

    std::size_t count() const override;
    std::string text(std::size_t index) const override;
    void setText(std::size_t index, const std::string& text) override;
    void select(std::size_t index) override;
    std::size_t selectedIndex() const override;
    std::size_t hitTest(int x, int y) const override;
    void makeVisible(std::size_t index) override;
    bool showDragPointer(const std::string& imagePath) override;
    void showArrowPointer() override;
    void setManualDragSource() override;

private:
    ReportListView& m_view;
    TextListModel& m_model;
};

} // namespace qv
