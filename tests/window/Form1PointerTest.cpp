// The window's pointer feedback and the moving of input entries, driven by real
// mouse events on the real window (offscreen).
#include "WindowFixture.h"
#include "window/Form1.h"
#include "window/PointerImage.h"
#include "window/QtDesktop.h"
#include "window/ReportListView.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImageReader>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>

#ifndef QUORVANE_BIN_DIR
#error "the test needs the folder the program is built into"
#endif

namespace qv {
namespace {

// Fixture for the pointer tests: the base fixture loads the window, which is then shown, and the
// scripted desktop's cursor height is set to 330. The reorder drag test later raises that height
// to 365 before its drag near the bottom.
class Form1Pointer : public test::WindowFixture {
protected:
    void SetUp() override
    {
        loadWindow();
        form->show();
        desktop.cursor.y = 330;
    }
    QWidget* control(const char* name) const
    {
        // A missing name records a failure that names it, but EXPECT does not stop the test, so
        // nullptr is still returned to the caller.
        auto* w = form->findChild<QWidget*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // A pointer move as the platform delivers it: to the widget under the
    // pointer, travelling on to the parents when a widget does not take it.
    static void move(QWidget* widget, QPoint at, Qt::MouseButtons buttons = Qt::NoButton)
    {
        // A move is caused by no button, so the event's own button is NoButton. The held buttons
        // go in `buttons`; passing LeftButton turns the move into a drag over the list.
        QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    static void button(QWidget* widget, QEvent::Type type, QPoint at)
    {
        // The left button causes both kinds of event. It counts as held only on a press, so a
        // release leaves no button down, as the platform reports it.
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
};

// One step of the walk: the control to move over and the pointer the desktop must report
// afterwards.
struct Over {
    const char* control;
    Pointer becomes;
};

TEST_F(Form1Pointer, EveryElementSetsItsPointerAndBusyStays)
{
    // Push buttons (Hand) alternate with other elements (Default), so every step checks a change
    // in one direction or the other, and a stale pointer would fail the step right after it.
    const Over rows[] = {
        { "PushButton1", Pointer::Hand },
        { "Form1", Pointer::Default },
        { "PushButton2", Pointer::Hand },
        { "Frame1", Pointer::Default },
        { "PushButton3", Pointer::Hand },
        { "Frame2", Pointer::Default },
        { "PushButton4", Pointer::Hand },
        { "Check1_0", Pointer::Default },
        { "PushButton6", Pointer::Hand },
        { "Check1_16", Pointer::Default },
        { "PushButton7", Pointer::Hand },
        { "ListView2", Pointer::Default },
        { "PushButton8", Pointer::Hand },
        { "ListView1", Pointer::Default },
        { "PushButton9", Pointer::Hand },
        { "Check1_15", Pointer::Default },
        { "PushButton10", Pointer::Hand },
        { "Form1", Pointer::Default },
        { "PushButton11", Pointer::Hand },
        { "Form1", Pointer::Default },
        { "PushButton12", Pointer::Hand },
    };
    auto target = [this](const char* name) -> QWidget* {
        // "Form1" is the window itself, which findChild never returns because it searches only
        // children.
        QWidget* w = std::string(name) == "Form1" ? form.get() : control(name);
        // A list takes its mouse moves on its viewport, so the move is sent there, where the
        // platform would deliver it.
        if (auto* list = qobject_cast<ReportListView*>(w))
            return list->viewport();
        return w;
    };
    // Frames and the window are entered at a corner that holds no control.
    const QPoint corner(2, 2);
    for (const Over& row : rows) {
        move(target(row.control), corner);
        EXPECT_EQ(desktop.pointer(), row.becomes) << row.control;
    }
    // Second pass: once the desktop shows Busy, no element may replace it, the buttons included.
    desktop.setPointer(Pointer::Busy);
    for (const Over& row : rows) {
        move(target(row.control), corner);
        EXPECT_EQ(desktop.pointer(), Pointer::Busy) << row.control;
    }
}

TEST_F(Form1Pointer, MoveThatTravelsFromAControlToItsParentBelongsToTheControl)
{
    // Buttons and boxes leave a move without a pressed button to their parent:
    // the hand must not fall back to the ordinary pointer on the way.
    move(control("PushButton7"), QPoint(5, 5));
    EXPECT_EQ(desktop.pointer(), Pointer::Hand);
    // Hand is set outright so the next check stands alone: moving over a box must bring back
    // Default even though the move travels on to the parent.
    desktop.setPointer(Pointer::Hand);
    move(control("Check1_3"), QPoint(3, 3));
    EXPECT_EQ(desktop.pointer(), Pointer::Default);
}

TEST_F(Form1Pointer, InnerPartsOfTheListsCountAsTheList)
{
    auto* list = static_cast<ReportListView*>(control("ListView2"));
    // The header's viewport is an inner part of ListView2, so a move over it must clear Hand just
    // as the list does.
    desktop.setPointer(Pointer::Hand);
    move(list->header()->viewport(), QPoint(5, 5));
    EXPECT_EQ(desktop.pointer(), Pointer::Default);
}

// The Qt desktop, but a start never draws the home page visit.
class QuietQtDesktop : public QtDesktop {
public:
    int drawPercent() override { return 1; }
};

TEST_F(Form1Pointer, HandShowsOnTheRealWindowOnlyWithTheImage)
{
    // The first window finds no HAND-M.CUR in the program folder. The desktop still reports Hand,
    // but the window keeps the arrow shape.
    QuietQtDesktop qt;
    Form1 window(qt, settings, QString::fromStdString(programFolder.path().string()));
    qt.setWindow(&window);
    window.Form_Load();
    move(window.findChild<QWidget*>(QStringLiteral("PushButton1")), QPoint(4, 4));
    EXPECT_EQ(qt.pointer(), Pointer::Hand);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor) << "no hand image beside the program";

    QFile::copy(QStringLiteral(QUORVANE_BIN_DIR "/HAND-M.CUR"),
        QString::fromStdString((programFolder.path() / "HAND-M.CUR").string()));
    // A second window is built after the copy, so its load step finds the image. A bitmap cursor
    // then shows over the button, and the corner of the window gives the arrow back.
    QuietQtDesktop qt2;
    Form1 withHand(qt2, settings, QString::fromStdString(programFolder.path().string()));
    qt2.setWindow(&withHand);
    withHand.Form_Load();
    move(withHand.findChild<QWidget*>(QStringLiteral("PushButton1")), QPoint(4, 4));
    EXPECT_EQ(withHand.cursor().shape(), Qt::BitmapCursor);
    move(&withHand, QPoint(2, 2));
    EXPECT_EQ(withHand.cursor().shape(), Qt::ArrowCursor);
}

// ---- moving input entries ---------------------------------------------------------

class Form1Reorder : public Form1Pointer {
protected:
    // The input list's view, found by SetUp once the entries are added.
    ReportListView* list = nullptr;

    void SetUp() override
    {
        Form1Pointer::SetUp();
        // drag.ico is put beside the program so a press in the list can show the drag pointer. The
        // five entries "/c/1.vcf" to "/c/5.vcf" carry their own number as their fourth character.
        QFile::copy(QStringLiteral(QUORVANE_BIN_DIR "/drag.ico"),
            QString::fromStdString((programFolder.path() / "drag.ico").string()));
        for (const char* path : { "/c/1.vcf", "/c/2.vcf", "/c/3.vcf", "/c/4.vcf", "/c/5.vcf" })
            form->inputList().add(path);
        list = static_cast<ReportListView*>(control("ListView1"));
    }
    // Takes a 1-based entry number, as the input list counts, and gives the centre of that row in
    // viewport coordinates. For example, row(3) is model row 2.
    QPoint row(int n) const { return list->visualRect(list->model()->index(n - 1, 0)).center(); }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        // substr(3, 1) picks the character after "/c/", so "/c/4.vcf" gives "4" and an order of
        // entries reads as a list of digits.
        for (std::size_t i = 1; i <= form->inputList().count(); ++i)
            out.push_back(form->inputList().text(i).substr(3, 1));
        return out;
    }
};

TEST_F(Form1Reorder, PressOnTheThirdAndDragDownOverTheFourthAndFifth)
{
    QWidget* viewport = list->viewport();
    button(viewport, QEvent::MouseButtonPress, row(3));
    EXPECT_EQ(list->cursor().shape(), Qt::BitmapCursor) << "the drag pointer";
    // Each move with the button held swaps the dragged entry with the one under the pointer.
    // 1,2,3,4,5 becomes 1,2,4,3,5 over row 4, then 1,2,4,5,3 over row 5.
    move(viewport, row(4), Qt::LeftButton);
    move(viewport, row(5), Qt::LeftButton);
    EXPECT_EQ(texts(), (std::vector<std::string> { "1", "2", "4", "5", "3" }));
    EXPECT_EQ(form->inputList().selectedIndex(), 5u);
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1) << "only the moved entry is selected";
    button(viewport, QEvent::MouseButtonRelease, row(5));
    EXPECT_EQ(list->cursor().shape(), Qt::ArrowCursor);
    // After the release the pointer is the arrow again, but the dragged entry is still remembered,
    // now at place 5.
    EXPECT_EQ(form->listReorder().draggedEntry(), 5u);
}

TEST_F(Form1Reorder, DraggedEntryFollowsRemovalsAndIsForgottenWithTheList)
{
    QWidget* viewport = list->viewport();
    button(viewport, QEvent::MouseButtonPress, row(4));
    button(viewport, QEvent::MouseButtonRelease, row(4));
    // Removing entry 1 moves the remembered entry 4 up to 3. Removing entry 3 removes the entry
    // itself, which leaves 0.
    form->inputList().remove(1);
    EXPECT_EQ(form->listReorder().draggedEntry(), 3u);
    form->inputList().remove(3); // the dragged entry itself
    EXPECT_EQ(form->listReorder().draggedEntry(), 0u);

    button(viewport, QEvent::MouseButtonPress, row(2));
    // Clearing the list forgets the drag begun by the press, so the later move and release over
    // the lone new entry leave it where it is.
    form->inputList().clear();
    EXPECT_EQ(form->listReorder().draggedEntry(), 0u);
    form->inputList().add("/c/x.vcf");
    move(viewport, row(1), Qt::LeftButton);
    button(viewport, QEvent::MouseButtonRelease, row(1));
    EXPECT_EQ(form->inputList().text(1), "/c/x.vcf");
}

TEST_F(Form1Reorder, DragNearTheBottomScrollsTheNextEntryIntoView)
{
    // Sixty entries give the list more rows than its viewport shows, so it can scroll.
    for (int i = 6; i <= 60; ++i)
        form->inputList().add("/c/" + std::to_string(i) + ".vcf");
    QWidget* viewport = list->viewport();
    // The 1-based number of the entry at the viewport's bottom edge. The two ASSERTs make sure an
    // entry lies before it and after it.
    const int lastVisible = list->indexAt(QPoint(5, viewport->height() - 2)).row() + 1;
    ASSERT_GT(lastVisible, 2);
    ASSERT_LT(lastVisible, 60);
    button(viewport, QEvent::MouseButtonPress, row(lastVisible - 1));
    desktop.cursor.y = 365;
    // The drag reaches the last visible entry, so the list must scroll and bring the entry after
    // it into view.
    move(viewport, row(lastVisible), Qt::LeftButton);
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(viewport->rect().contains(row(lastVisible + 1)));
}

// ---- the images beside the program ---------------------------------------------------

TEST(PointerImages, QtReadsIconsAndCursors)
{
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    // loadPointerImage needs Qt's readers for both of these formats.
    EXPECT_TRUE(formats.contains("ico"));
    EXPECT_TRUE(formats.contains("cur"));
}

TEST(PointerImages, ShippedImagesLoadWithTheirHotSpots)
{
    const auto hand = loadPointerImage(QStringLiteral(QUORVANE_BIN_DIR "/HAND-M.CUR"));
    ASSERT_TRUE(hand.has_value());
    EXPECT_EQ(hand->pixmap().size(), QSize(32, 32));
    // Both shipped images must load with the hot spot they carry in the file: the hand at (9, 0)
    // on a 32 by 32 image, the drag image at (16, 16).
    EXPECT_EQ(hand->hotSpot(), QPoint(9, 0)) << "the finger tip";
    const auto drag = loadPointerImage(QStringLiteral(QUORVANE_BIN_DIR "/drag.ico"));
    ASSERT_TRUE(drag.has_value());
    EXPECT_EQ(drag->hotSpot(), QPoint(16, 16));
}

TEST(PointerImages, MissingOrBrokenFilesGiveNothing)
{
    test::TempDir folder;
    // A missing file, 13 bytes that are no image, an empty file and a folder each give an empty
    // optional, never an exception.
    EXPECT_FALSE(loadPointerImage(QString::fromStdString((folder.path() / "none.ico").string())).has_value());
    const std::string broken = folder.write("HAND-M.CUR", std::string("\0\0\2\0\1\0garbage", 13));
    EXPECT_FALSE(loadPointerImage(QString::fromStdString(broken)).has_value());
    const std::string empty = folder.write("drag.ico", "");
    EXPECT_FALSE(loadPointerImage(QString::fromStdString(empty)).has_value());
    EXPECT_FALSE(loadPointerImage(QString::fromStdString(folder.path().string())).has_value()) << "a folder";
}

} // namespace
} // namespace qv
