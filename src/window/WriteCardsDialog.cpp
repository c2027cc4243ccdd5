/*
 * Builds the "Write Fixed Cards" dialog from an initial WriteCardsChoice and reads the user's
 * answer back through choice(). The constructor creates and lays out the controls, and it connects
 * the folder radio button and the folder text to update(). update() keeps the folder controls and
 * the Write button in step with the choice. chooseFolder() fills the folder through the Desktop
 * and selects "Into a folder". The combo box index stands for the format: 0 is International and 1
 * is E.164, in both the constructor and choice().
 */
#include "window/WriteCardsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qv {

namespace {

// Gives a control an object name and the name read out to assistive tools.
void named(QWidget* w, const char* name, const QString& accessible)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setAccessibleName(accessible);
}

} // namespace

WriteCardsDialog::WriteCardsDialog(Desktop& desktop, const WriteCardsChoice& initial, QWidget* parent)
    : QDialog(parent)
    , m_desktop(desktop)
{
    setObjectName(QStringLiteral("WriteCardsDialog"));
    setWindowTitle(tr("Write Fixed Cards"));

    m_format = new QComboBox(this);
    named(m_format, "WriteFormat", tr("Number format"));
    m_format->addItem(tr("International"));
    m_format->addItem(tr("E.164"));
    // Any format other than E.164 is shown as International (index 0).
    m_format->setCurrentIndex(initial.format == rewrite::RewriteFormat::E164 ? 1 : 0);
    auto* formatLabel = new QLabel(tr("Number &format:"), this);
    formatLabel->setBuddy(m_format);

    m_reformat = new QCheckBox(tr("Also rewrite numbers already &international"), this);
    named(m_reformat, "WriteReformat", tr("Also rewrite numbers already international"));
    m_reformat->setChecked(initial.reformat);

    // The two radio buttons share this dialog as their parent, so Qt keeps exactly one of them
    // checked.
    m_intoFolder = new QRadioButton(tr("Into a f&older"), this);
    named(m_intoFolder, "IntoFolder", tr("Into a folder"));
    m_folder = new QLineEdit(QString::fromStdString(initial.folder), this);
    named(m_folder, "WriteFolder", tr("Folder to write into"));
    m_choose = new QPushButton(tr("&Choose..."), this);
    named(m_choose, "ChooseFolder", tr("Choose the folder"));
    m_replace = new QRadioButton(tr("&Replace the originals, keeping each as FILE.orig"), this);
    named(m_replace, "ReplaceOriginals", tr("Replace the originals, keeping each as FILE.orig"));
    (initial.intoFolder ? m_intoFolder : m_replace)->setChecked(true);

    auto* buttons = new QDialogButtonBox(this);
    m_write = buttons->addButton(tr("&Write"), QDialogButtonBox::AcceptRole);
    named(m_write, "Write", tr("Write"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    named(cancel, "Cancel", tr("Cancel"));

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(formatLabel, m_format);
    layout->addLayout(form);
    layout->addWidget(m_reformat);
    layout->addWidget(m_intoFolder);
    auto* folderRow = new QHBoxLayout;
    folderRow->addSpacing(20);
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_choose);
    layout->addLayout(folderRow);
    layout->addWidget(m_replace);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_choose, &QPushButton::clicked, this, &WriteCardsDialog::chooseFolder);
    // Checking "Replace" unchecks "Into a folder", which also emits toggled, so this one
    // connection covers both buttons.
    connect(m_intoFolder, &QRadioButton::toggled, this, &WriteCardsDialog::update);
    connect(m_folder, &QLineEdit::textChanged, this, &WriteCardsDialog::update);
    // Sets the controls' enabled state for the initial choice before the dialog is shown.
    update();
}

WriteCardsChoice WriteCardsDialog::choice() const
{
    WriteCardsChoice c;
    c.format = m_format->currentIndex() == 1 ? rewrite::RewriteFormat::E164 : rewrite::RewriteFormat::International;
    c.reformat = m_reformat->isChecked();
    c.intoFolder = m_intoFolder->isChecked();
    // Surrounding blanks are cut, matching the test in update().
    c.folder = m_folder->text().trimmed().toStdString();
    return c;
}

void WriteCardsDialog::chooseFolder()
{
    // The current text, trimmed, is passed as the starting folder.
    const std::string folder = m_desktop.pickFolder(
        tr("Folder to write the fixed cards into").toStdString(), m_folder->text().trimmed().toStdString());
    // An empty answer from the desktop is taken as cancelled and leaves the dialog unchanged.
    if (folder.empty())
        return;
    m_folder->setText(QString::fromStdString(folder));
    // setText above has already run update() through textChanged; checking the radio button runs
    // it again through toggled.
    m_intoFolder->setChecked(true);
}

void WriteCardsDialog::update()
{
    const bool folder = m_intoFolder->isChecked();
    m_folder->setEnabled(folder);
    m_choose->setEnabled(folder);
    // When writing into a folder, a folder text made only of blanks keeps Write disabled;
    // replacing the originals needs no folder at all.
    m_write->setEnabled(!folder || !m_folder->text().trimmed().isEmpty());
}

} // namespace qv
