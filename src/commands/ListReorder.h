#pragma once

#include "foundation/Desktop.h"

#include <cstddef>
#include <string>

namespace qv {

// File beside the program: the input list's pointer while an entry is moved.
inline constexpr const char* kDragPointerFile = "/drag.ico";

// What reordering needs from the input list and its view. Positions are
// 1-based; 0 means none.
class ReorderableList {
public:
    virtual ~ReorderableList() = default;

    virtual std::size_t count() const = 0;
    virtual std::string text(std::size_t index) const = 0;
    virtual void setText(std::size_t index, const std::string& text) = 0;
    // Makes the item the list's selected (current) item.
    virtual void select(std::size_t index) = 0;
    virtual std::size_t selectedIndex() const = 0;
    // The item under a point of the list, 0 over empty space.
    virtual std::size_t hitTest(int x, int y) const = 0;
    // Scrolls the list as little as needed to bring the item into view.
    virtual void makeVisible(std::size_t index) = 0;

    // The list's own pointer: the drag pointer from an image file (false, and
    // the pointer unchanged, when the file cannot be loaded), or the arrow.
    virtual bool showDragPointer(const std::string& imagePath) = 0;
    virtual void showArrowPointer() = 0;
    // Pressing and moving over the list never starts a drag of its items.
    virtual void setManualDragSource() = 0;
};

// Moving an input entry by dragging it: after an item click, holding the button
// down and moving over other entries carries the clicked entry's text along,
// one exchange of texts per move, and scrolls near fixed screen heights.
//
// The dragged entry is an item, not a position: it survives the release of the
// button, follows its item when entries before it are removed, and is
// forgotten when its own item is removed or the list is cleared.
class ListReorder {
public:
    // Screen heights (pixels from the top of the screen) that scroll the list:
    // above kScrollUpBelow the entry before the target is brought into view, at
    // kScrollDownFrom or below the entry after it.
    static constexpr int kScrollUpBelow = 305;
    static constexpr int kScrollDownFrom = 365;

    ListReorder(ReorderableList& list, Desktop& desktop, std::string dragPointerPath);

    void ListView1_MouseDown();
    void ListView1_MouseUp();
    // The clicked item: the list's selected item becomes the dragged entry.
    void ListView1_ItemClick();
    // A pointer move at (x, y) in the list's coordinates.
    void ListView1_MouseMove(int x, int y);

    // Keep the dragged entry on its item when the list changes under it.
    void rowsRemoved(std::size_t first, std::size_t last);
    void listCleared();

    bool dragMode() const { return m_dragMode; }
    std::size_t draggedEntry() const { return m_dragged; }

private:
    ReorderableList& m_list;
    Desktop& m_desktop;
    std::string m_dragPointerPath;
    bool m_dragMode = false;
    std::size_t m_dragged = 0;
};

} // namespace qv
