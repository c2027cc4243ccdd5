/*
 * Tests WriteCardsDialog against a scripted desktop. The dialog is built from a WriteCardsChoice,
 * shows it in named child controls, reports edits through choice() and asks the desktop for a
 * folder in chooseFolder. Controls are found by object name, so those names are part of what is
 * tested.
 */
#include "window/WriteCardsDialog.h"

#include "ScriptedDesktop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace qv {
namespace {

// Finds a child by object name and records a non-fatal failure naming the control when none
// exists.
template <class W> W* child(const QDialog& dialog, const char* name)
{
    W* w = dialog.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The dialog shows the choice it is given and gives back what is changed.
TEST(WriteCardsDialog, ShowsAndGivesTheChoice)
{
    using F = rewrite::RewriteFormat;
    // Fields in order: format, reformat, intoFolder, folder.
    const WriteCardsChoice choices[] = {
        { F::International, false, true, "/tmp/fixed" },
        { F::E164, true, false, "" },
    };
    for (const WriteCardsChoice& c : choices) {
        test::ScriptedDesktop desktop;
        WriteCardsDialog dialog(desktop, c);
        EXPECT_EQ(dialog.choice(), c);
        EXPECT_TRUE(child<QPushButton>(dialog, "Write")->isEnabled());
    }

    test::ScriptedDesktop desktop;
    WriteCardsDialog dialog(desktop, { F::International, false, false, "" });
    // Index 1 of the format box gives E164, as the expected choice below shows.
    child<QComboBox>(dialog, "WriteFormat")->setCurrentIndex(1);
    child<QCheckBox>(dialog, "WriteReformat")->setChecked(true);
    child<QRadioButton>(dialog, "IntoFolder")->setChecked(true);
    // Into a folder, but none named yet: nothing to write.
    EXPECT_FALSE(child<QPushButton>(dialog, "Write")->isEnabled());
    // Surrounding spaces are trimmed from the folder in choice().
    child<QLineEdit>(dialog, "WriteFolder")->setText(QStringLiteral(" /tmp/out "));
    EXPECT_TRUE(child<QPushButton>(dialog, "Write")->isEnabled());
    EXPECT_EQ(dialog.choice(), (WriteCardsChoice { F::E164, true, true, "/tmp/out" }));
}

// "Choose..." asks the desktop for the folder, starting at the one typed; a
// cancelled question changes nothing.
TEST(WriteCardsDialog, ChooseAsksTheDesktopForTheFolder)
{
    test::ScriptedDesktop desktop;
    // Answers are used in order; the empty first answer is a cancelled question and leaves folder
    // and intoFolder as they were.
    desktop.pickFolderAnswers = { "", "/home/ann/fixed" };
    WriteCardsDialog dialog(desktop, { rewrite::RewriteFormat::International, false, false, "/home/ann" });
    dialog.chooseFolder();
    EXPECT_FALSE(dialog.choice().intoFolder);
    EXPECT_EQ(dialog.choice().folder, "/home/ann");
    dialog.chooseFolder();
    EXPECT_TRUE(dialog.choice().intoFolder);
    EXPECT_EQ(dialog.choice().folder, "/home/ann/fixed");
    // Both questions are recorded, the cancelled one too.
    ASSERT_EQ(desktop.shown.size(), 2U);
    EXPECT_EQ(desktop.shown[0].kind, "pickFolder");
    EXPECT_EQ(desktop.shown[0].startFolder, "/home/ann");
}

// Every control can be told apart by its name.
TEST(WriteCardsDialog, EveryControlIsNamed)
{
    test::ScriptedDesktop desktop;
    WriteCardsDialog dialog(desktop, {});
    // Only input controls are checked, and each needs both an object name and an accessible name.
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)
            || qobject_cast<QLineEdit*>(w) || qobject_cast<QPushButton*>(w)) {
            EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        }
    }
}

} // namespace
} // namespace qv
