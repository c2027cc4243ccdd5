#pragma once

#include "foundation/Desktop.h"
#include "rewrite/NumberDecision.h"

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qv {

// What "Write Fixed Cards..." is asked to do: the number format, whether
// numbers already international are written in it too, and where the cards
// go: into a folder (their layout below the folders read kept) or over the
// originals, each kept as FILE.orig.
struct WriteCardsChoice {
    rewrite::RewriteFormat format = rewrite::RewriteFormat::International;
    bool reformat = false;
    bool intoFolder = true;
    std::string folder;

    bool operator==(const WriteCardsChoice&) const = default;
};

// The small dialog of "Write Fixed Cards...". The folder is chosen through
// the desktop (typed, or with "Choose..."); "Write" is offered once the choice
// is whole. Every control has an objectName and an accessible name.
class WriteCardsDialog final : public QDialog {
    Q_OBJECT
public:
    WriteCardsDialog(Desktop& desktop, const WriteCardsChoice& initial, QWidget* parent = nullptr);

    WriteCardsChoice choice() const;
    // Asks the desktop for the folder, as "Choose..." does.
    void chooseFolder();

private:
    void update();

    Desktop& m_desktop;
    QComboBox* m_format = nullptr;
    QCheckBox* m_reformat = nullptr;
    QRadioButton* m_intoFolder = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_choose = nullptr;
    QRadioButton* m_replace = nullptr;
    QPushButton* m_write = nullptr;
};

} // namespace qv
