#include "commands/ListReorder.h"

#include "commands/PointerFeedback.h"

#include <utility>

namespace qv {

ListReorder::ListReorder(ReorderableList& list, Desktop& desktop, std::string dragPointerPath)
    : m_list(list)
    , m_desktop(desktop)
    , m_dragPointerPath(std::move(dragPointerPath))
{
}

void ListReorder::ListView1_MouseDown()
{
    m_dragMode = true;
}

void ListReorder::ListView1_MouseUp()
{
    m_dragMode = false;
    m_list.showArrowPointer();
}

void ListReorder::ListView1_ItemClick()
{
    // The image is read again at every click; one that is missing or broken
    // leaves the list's pointer as it was, and the click goes on.
    m_list.showDragPointer(m_dragPointerPath);
    m_list.setManualDragSource();
    m_dragged = m_list.selectedIndex();
}

void ListReorder::ListView1_MouseMove(int x, int y)
{
    pointerMovedOver(m_desktop, PointerElement::ListView1);
    if (!m_dragMode)
        return;
    const std::size_t target = m_list.hitTest(x, y);
    const std::size_t count = m_list.count();
    if (target == 0 || target > count || m_dragged == 0 || m_dragged > count)
        return;
    const std::string dragged = m_list.text(m_dragged);
    const std::string targetText = m_list.text(target);
    if (targetText == dragged)
        return; // also when the target is the dragged entry itself

    m_list.setText(m_dragged, targetText);
    m_list.setText(target, dragged);
    m_list.select(target);
    m_dragged = target;

    const int screenY = m_desktop.cursorPos().y;
    if (screenY < kScrollUpBelow) {
        if (target > 1)
            m_list.makeVisible(target - 1);
    } else if (screenY >= kScrollDownFrom) {
        if (m_list.count() >= target + 1)
            m_list.makeVisible(target + 1);
    }
}

void ListReorder::rowsRemoved(std::size_t first, std::size_t last)
{
    if (m_dragged == 0 || m_dragged < first)
        return;
    if (m_dragged <= last)
        m_dragged = 0;
    else
        m_dragged -= last - first + 1;
}

void ListReorder::listCleared()
{
    m_dragged = 0;
}

} // namespace qv
