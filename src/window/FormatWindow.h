#pragma once

#include "commands/FormatSession.h"
#include "contacts/ContactStore.h"
#include "contacts/ContactView.h"
#include "foundation/Desktop.h"
#include "foundation/Settings.h"
#include "window/FormatTableModel.h"
#include "window/FormatWindowControls.h"
#include "window/WriteCardsDialog.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTimer;

namespace qv {

// "Format Phone Numbers": the cards of the main window's input list, one row
// per telephone entry, with their names, kinds and numbers in a chosen form.
// A top-level window of its own, not modal.
//
// A view of a FormatSession, which holds the rows and runs the jobs off the
// GUI thread (reading, building the rows shown, reading the numbers again in
// another region, saving, copying): the window forwards what the user does
// to it, polls it on a timer and shows its state, in the texts of
// commands/FormatTexts.h. The controls are made in FormatWindowControls.h;
// every one has an objectName and an accessible name.
class FormatWindow final : public QWidget {
    Q_OBJECT
public:
    using SaveFormat = contacts::SaveFormat;

    // inputs: the paths of the main window's input list, asked on each
    // reading. addInputs: puts paths into that list as a drop onto it does.
    // settings: the window's own section of the settings file.
    FormatWindow(Desktop& desktop, Settings& settings, std::function<std::vector<std::string>()> inputs,
        std::function<void(const std::vector<std::string>&)> addInputs = {}, QWidget* parent = nullptr);
    ~FormatWindow() override;

    // Shows the window and reads the input list from the start (when it is
    // already open, only raises it). It opens centred on `over` (the main
    // window) unless it was placed before, and never larger than the screen.
    void open(const QWidget* over = nullptr);
    // Reads the input list again, from the start.
    void readAgain();
    // Adds files and folders to the main window's input list (as a drop onto
    // it does) and reads what the list gained, its rows added after the others.
    void addPaths(const std::vector<std::string>& paths);
    void stopReading();
    // Puts the shown (or selected) rows on the clipboard as tab-separated
    // text, in the columns as they stand on screen (a job: the clipboard is
    // filled when it is done).
    void copyRows();
    // Asks for a file name and saves the shown rows in the chosen format.
    void saveAs();
    // "Country for these cards...": asks (through the desktop) a region for
    // the cards of the selected rows, which decides their numbers first.
    void chooseCountry();
    // "Write Fixed Cards...": the dialog, then the writing.
    void writeFixedCards();
    // The writing as the dialog's choice asks it (a confirmation naming the
    // files that change first, when the originals are replaced).
    void writeFixedCards(const WriteCardsChoice& choice);

    bool busy() const; // a job runs
    bool reading() const;
    const FormatTableModel& model() const { return m_model; }
    const contacts::ContactStore& store() const { return m_session.store(); }
    const FormatSession& session() const { return m_session; }
    QString statusText() const;
    // The columns as they stand on screen, left to right.
    std::vector<int> shownColumns() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectControls();
    void restoreChoices();
    void storeChoice(const char* key, const std::string& value);
    void filterChanged();
    void tick();
    // Shows the session's state: the rows, the controls, progress and status,
    // and the saves and copies that ended.
    void refresh();
    void showOutcomes();
    void placeOver(const QWidget* over);
    void showColumnMenu(const QPoint& at);
    void showRowMenu(const QPoint& at);
    void updateStatus();
    void updateProgress();
    contacts::ViewFilter currentFilter() const;
    std::string currentRegion() const;
    std::vector<std::uint32_t> selectedOrShown() const;

    Desktop& m_desktop;
    Settings& m_settings;
    FormatSession m_session; // before the model, which shows its rows
    FormatTableModel m_model;
    std::uint64_t m_storeSeen = 0; // the session's generations the model shows
    std::uint64_t m_shownSeen = 0;
    bool m_placed = false; // placed on screen: by the stored geometry, or once opened

    QTimer* m_timer = nullptr;
    FormatWindowControls m_ui;
    WriteCardsChoice m_writeChoice;
    std::string m_written; // what the last writing of the fixed cards did
};

} // namespace qv
