/*
 * Adapts the input list's view and its text model to the reordering's list contract, which counts
 * items from 1 while Qt rows count from 0. Counts, texts and the selected item come from the
 * model; selecting, hit tests, scrolling and pointers go through the view. Each conversion
 * subtracts 1 on the way into Qt and adds 1 on the way back.
 */
#include "window/ReorderableListView.h"

#include "window/PointerImage.h"
#include "window/ReportListView.h"
#include "window/TextListModel.h"

#include <QFile>
#include <QItemSelectionModel>

namespace qv {

ReorderableListView::ReorderableListView(ReportListView& view, TextListModel& model)
    : m_view(view)
    , m_model(model)
{
}

std::size_t ReorderableListView::count() const
{
    return m_model.count();
}

std::string ReorderableListView::text(std::size_t index) const
{
    return m_model.text(index);
}

void ReorderableListView::setText(std::size_t index, const std::string& text)
{
    m_model.setText(index, text);
}

void ReorderableListView::select(std::size_t index)
{
    // Item 1 is row 0; index 0 gives row -1, which names no row.
    const QModelIndex item = m_model.index(static_cast<int>(index) - 1, 0);
    // ClearAndSelect with Rows leaves only this whole row selected and makes it current, which is
    // the state the model's selectedIndex reads back.
    m_view.selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::size_t ReorderableListView::selectedIndex() const
{
    return m_model.selectedIndex();
}

std::size_t ReorderableListView::hitTest(int x, int y) const
{
    const QModelIndex item = m_view.indexAt(QPoint(x, y));
    // A point over no row, such as the blank space below the last item, gives 0, the contract's
    // "no item"; a point over row 3 gives item 4.
    return item.isValid() ? static_cast<std::size_t>(item.row()) + 1 : 0;
}

void ReorderableListView::makeVisible(std::size_t index)
{
    m_view.scrollTo(m_model.index(static_cast<int>(index) - 1, 0), QAbstractItemView::EnsureVisible);
}

bool ReorderableListView::showDragPointer(const std::string& imagePath)
{
    // The path bytes become a QString through Qt's file name decoding; if the image cannot be
    // loaded, the pointer stays as it was and false is returned.
    const std::optional<QCursor> pointer = loadPointerImage(QFile::decodeName(QByteArray::fromStdString(imagePath)));
    if (!pointer)
        return false;
    m_view.setCursor(*pointer);
    return true;
}

void ReorderableListView::showArrowPointer()
{
    m_view.setCursor(Qt::ArrowCursor);
}

void ReorderableListView::setManualDragSource()
{
    // With Qt's built-in drag turned off, pressing and moving on the list starts no Qt drag.
    m_view.setDragEnabled(false);
}

} // namespace qv
