#pragma once

#include "contacts/ContactStore.h"
#include "contacts/ContactView.h"
#include "foundation/Desktop.h"
#include "foundation/Settings.h"
#include "window/FormatTableModel.h"

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace qv {

// "Format Phone Numbers": the cards of the main window's input list, one row
// per telephone entry, with their names, kinds and numbers in a chosen form.
// A top-level window of its own, not modal.
//
// Work leaves the GUI thread: the reading (on every core, through the
// companion's ordered reading and card reader), building the shown rows
// (filter and sort), reading the numbers again in another region, and
// saving. The row store changes only on the GUI thread, and only while no
// job reads it; rows read meanwhile wait in a pending store. A save writes
// the rows the table shows and runs to its end: Read Again waits for it,
// closing the window lets it finish. Every control has an objectName and an
// accessible name.
class FormatWindow final : public QWidget {
    Q_OBJECT
public:
    enum class SaveFormat { Csv, ExcelCsv, Jsonl, Lines };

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
    // text (a job: the clipboard is filled when it is done).
    void copyRows();
    // Asks for a file name and saves the shown rows in the chosen format.
    void saveAs();

    bool busy() const; // a job runs
    bool reading() const;
    const FormatTableModel& model() const { return m_model; }
    const contacts::ContactStore& store() const { return m_store; }
    QString statusText() const;

    // The text of the rows (indexes into the store) in a save format, numbers
    // of the lines format in numberFormat.
    std::string exportText(
        const std::vector<std::uint32_t>& rows, SaveFormat format, contacts::NumberFormat numberFormat) const;
    // Tab-separated text of the rows in the columns given, with a header line,
    // each text field guarded for spreadsheets. Callable on any thread while
    // the store does not change; throws when stop turns true, counts the
    // rows done into done.
    std::string tabText(const std::vector<std::uint32_t>& rows, const std::vector<int>& columns,
        contacts::NumberFormat numberFormat, const std::atomic<bool>* stop = nullptr,
        std::atomic<std::size_t>* done = nullptr) const;
    // The columns as they stand on screen, left to right.
    std::vector<int> shownColumns() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Job;
    struct ReadJob;
    struct FileNote {
        std::string path;
        std::string what;
        bool warning = false; // read, with a warning: not a failure
    };

    void buildControls();
    void restoreChoices();
    void storeChoice(const char* key, const std::string& value);
    void startReading(std::vector<std::string> inputs);
    void tick();
    void mergePending();
    void startViewJob();
    void startRegionJob();
    // Stops the reading and the jobs that make the view; a save runs on.
    void stopAll();
    void startSave();
    void placeOver(const QWidget* over);
    void freeRows();
    void finishCopy(Job& job);
    void updateStatus();
    void updateProgress();
    contacts::ViewFilter currentFilter() const;
    std::string currentRegion() const;
    std::vector<std::uint32_t> selectedOrShown() const;
    bool readersRunning() const;

    Desktop& m_desktop;
    Settings& m_settings;
    std::function<std::vector<std::string>()> m_inputs;
    std::function<void(const std::vector<std::string>&)> m_addInputs;

    contacts::ContactStore m_store;
    std::vector<std::string> m_files; // names of the store's file numbers
    std::vector<FileNote> m_notes; // files that could not be read or gave no row
    std::size_t m_cards = 0;
    // How far the reading came when the user stopped it.
    struct StopNote {
        std::size_t files = 0;
        std::size_t filesTotal = 0;
        std::uint64_t bytes = 0;
        std::uint64_t bytesTotal = 0;
    };
    std::optional<StopNote> m_stopped;
    FormatTableModel m_model;
    contacts::ViewSort m_sort;
    bool m_viewDirty = false;
    // What the table shows: its filter, sort and the store's size then.
    contacts::ViewFilter m_shownFilter;
    contacts::ViewSort m_shownSort;
    std::size_t m_shownStoreSize = 0;
    bool m_shownValid = false;

    std::unique_ptr<ReadJob> m_read;
    std::vector<std::unique_ptr<ReadJob>> m_retired; // stopped readings still ending
    QString m_problem; // a job that failed, for the status line
    std::vector<std::vector<std::string>> m_queued; // dropped while reading
    std::unique_ptr<Job> m_viewJob;
    std::unique_ptr<Job> m_regionJob;
    std::unique_ptr<Job> m_saveJob;
    std::unique_ptr<Job> m_copyJob;
    // A save asked for: it starts once the table shows the rows of the
    // current filter, and merges of rows read meanwhile wait for it.
    struct SaveRequest {
        std::string path;
        SaveFormat format = SaveFormat::Csv;
    };
    std::optional<SaveRequest> m_saveRequest;
    bool m_readAgainAfterSave = false; // Read Again waits for a running save
    std::string m_readRegion; // the region the store's numbers were read in
    bool m_placed = false; // placed on screen: by the stored geometry, or once opened

    QTimer* m_timer = nullptr;
    QPushButton* m_readAgain = nullptr;
    QPushButton* m_stop = nullptr;
    QProgressBar* m_progress = nullptr;
    QComboBox* m_region = nullptr;
    QComboBox* m_format = nullptr;
    QLineEdit* m_search = nullptr;
    QCheckBox* m_validOnly = nullptr;
    QComboBox* m_kind = nullptr;
    QCheckBox* m_onePerNumber = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_status = nullptr;
    QComboBox* m_saveFormat = nullptr;
    QPushButton* m_saveAs = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace qv
