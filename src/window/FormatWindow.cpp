/*
 * A top-level window that reads the input list's files into a FormatSession, shows them through a
 * FormatTableModel and lets the user filter, format, copy, save and rewrite the numbers. Control
 * handlers change the session's filter, region, sort or per-card setting and then call refresh.
 * refresh pulls the session's store and shown rows into the model by comparing generation
 * counters, updates buttons, progress and status, and starts or stops a 50 ms timer. While the
 * session runs, tick polls it; finished saves, copies and card writes return as outcomes that
 * showOutcomes reports. Choices are written to the settings as they change and read back once, in
 * the constructor.
 */
#include "window/FormatWindow.h"

#include "commands/FormatTexts.h"
#include "commands/WindowPlacement.h"
#include "contacts/PhoneNormaliser.h"
#include "export/ExportPrompts.h"
#include "foundation/Failure.h"
#include "window/QtDesktop.h"
#include "window/Utf8Text.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qv {

using contacts::NumberFormat;

namespace {

constexpr const char* kTitle = "Format Phone Numbers";
constexpr const char* kEmptyListMessage
    = "The main window's input list is empty: add files to it first (or drop files here), then press Read Again.";
constexpr int kTickMs = 50;

} // namespace

FormatWindow::FormatWindow(Desktop& desktop, Settings& settings, std::function<std::vector<std::string>()> inputs,
    std::function<void(const std::vector<std::string>&)> addInputs, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_desktop(desktop)
    , m_settings(settings)
    , m_session(std::move(inputs), std::move(addInputs))
{
    setObjectName(QStringLiteral("FormatWindow"));
    setWindowTitle(QString::fromLatin1(kTitle));
    setAccessibleName(QString::fromLatin1(kTitle));
    setAcceptDrops(true);
    m_model.setSource(&m_session.store(), &m_session.files());
    // The session supplies every cell's text, so the model's own contacts::viewCellText path is
    // not used here.
    m_model.setCells(
        [this](std::uint32_t row, int column, NumberFormat format) { return m_session.cellText(row, column, format); });
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &FormatWindow::tick);
    // The model must already have its source and cells, because the controls are built around it.
    m_ui = buildFormatWindowControls(*this, m_model);
    connectControls();
    // Controls are connected before the restore; restoreChoices blocks their signals, so restoring
    // neither writes the values back nor refreshes once per control. The single refresh then fills
    // the table.
    restoreChoices();
    refresh();
}

FormatWindow::~FormatWindow()
{
    // Stopping the timer keeps tick from running while the window is being destroyed.
    m_timer->stop();
}

void FormatWindow::connectControls()
{
    QHeaderView* header = m_ui.table->horizontalHeader();
    // The filter catches the Copy key on the table itself; see eventFilter.
    m_ui.table->installEventFilter(this);

    connect(m_ui.readAgain, &QPushButton::clicked, this, &FormatWindow::readAgain);
    // Stop ends a card write as well as reading.
    connect(m_ui.stop, &QPushButton::clicked, this, [this] {
        if (m_session.writingCards())
            m_session.stopWriting();
        stopReading();
    });
    connect(m_ui.saveAs, &QPushButton::clicked, this, &FormatWindow::saveAs);
    connect(m_ui.copy, &QPushButton::clicked, this, &FormatWindow::copyRows);
    connect(m_ui.close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui.search, &QLineEdit::textChanged, this, &FormatWindow::filterChanged);
    // Each of these toggles stores its choice and then filters again. The changes and shared
    // filters are applied but never stored.
    connect(m_ui.validOnly, &QCheckBox::toggled, this, [this](bool on) {
        storeChoice("ValidOnly", on ? "1" : "0");
        filterChanged();
    });
    connect(m_ui.onePerNumber, &QCheckBox::toggled, this, [this](bool on) {
        storeChoice("OnePerNumber", on ? "1" : "0");
        filterChanged();
    });
    connect(m_ui.kind, &QComboBox::currentIndexChanged, this, [this](int index) {
        storeChoice("Kind", std::to_string(index));
        filterChanged();
    });
    connect(m_ui.changes, &QComboBox::currentIndexChanged, this, [this](int) { filterChanged(); });
    connect(m_ui.shared, &QCheckBox::toggled, this, [this](bool) { filterChanged(); });
    // Per card changes how the session builds its rows, so the view is refreshed rather than only
    // filtered again.
    connect(m_ui.perCard, &QCheckBox::toggled, this, [this](bool on) {
        storeChoice("PerCard", on ? "1" : "0");
        m_session.setPerCard(on);
        refresh();
    });
    connect(m_ui.chooseCountry, &QPushButton::clicked, this, [this] { chooseCountry(); });
    connect(m_ui.writeCards, &QPushButton::clicked, this, [this] { writeFixedCards(); });
    connect(header, &QHeaderView::customContextMenuRequested, this, &FormatWindow::showColumnMenu);
    connect(m_ui.table, &QTableView::customContextMenuRequested, this, &FormatWindow::showRowMenu);
    // Sorting is done by the session; the header only records the column and direction.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
        m_session.setSort({ section, order == Qt::DescendingOrder });
        refresh();
    });
    connect(m_ui.format, &QComboBox::currentIndexChanged, this, [this](int) {
        // The model gets the new format first, because currentFilter reads the format back from
        // the model.
        const auto format = static_cast<NumberFormat>(m_ui.format->currentData().toInt());
        m_model.setNumberFormat(format);
        storeChoice("Format", std::to_string(static_cast<int>(format)));
        // The search also matches the number as shown.
        filterChanged();
    });
    connect(m_ui.region, &QComboBox::currentIndexChanged, this, [this](int) {
        // An empty region code is stored as "none", so restoreChoices can tell a deliberate
        // no-region from nothing stored, which falls back to the user's region.
        storeChoice("Region", currentRegion().empty() ? "none" : currentRegion());
        m_session.setRegion(currentRegion());
        refresh();
    });
    connect(m_ui.saveFormat, &QComboBox::currentIndexChanged, this,
        [this](int index) { storeChoice("SaveFormat", std::to_string(index)); });

    // Each shortcut is parented to the window and lasts as long as it does.
    const auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Find, [this] {
        m_ui.search->setFocus(Qt::ShortcutFocusReason);
        m_ui.search->selectAll();
    });
    shortcut(QKeySequence::Save, [this] { saveAs(); });
    // Ctrl+W starts the card write; Escape closes the window.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { writeFixedCards(); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });
    // Ctrl+C in the search box copies its text; elsewhere it copies rows.
    shortcut(QKeySequence::Copy, [this] { copyRows(); });
}

void FormatWindow::restoreChoices()
{
    // A failed read counts as nothing stored, so the control keeps its default.
    const auto read = [this](const char* key) {
        try {
            return m_settings.read(key);
        } catch (const Failure&) {
            return std::string();
        }
    };
    // Only a number in the box's range is applied; anything else leaves the current index
    // unchanged.
    const auto indexOf = [](QComboBox* box, const std::string& stored) {
        bool ok = false;
        const int i = QString::fromStdString(stored).toInt(&ok);
        if (ok && i >= 0 && i < box->count())
            box->setCurrentIndex(i);
    };
    // These controls' handlers would store each value back and refresh; blocked, the session is
    // instead set once at the end.
    QSignalBlocker blockers[] = { QSignalBlocker(m_ui.region), QSignalBlocker(m_ui.format), QSignalBlocker(m_ui.kind),
        QSignalBlocker(m_ui.validOnly), QSignalBlocker(m_ui.onePerNumber), QSignalBlocker(m_ui.saveFormat),
        QSignalBlocker(m_ui.perCard) };
    // Nothing stored means the user's own region; "none" means no region. A code missing from the
    // box falls back to its first entry.
    std::string region = read("Region");
    if (region.empty())
        region = contacts::PhoneNormaliser::userRegion();
    else if (region == "none")
        region.clear();
    const int regionIndex = m_ui.region->findData(QString::fromStdString(region));
    m_ui.region->setCurrentIndex(regionIndex < 0 ? 0 : regionIndex);
    // The stored value is the NumberFormat number, so the item is found by its data, not its
    // position. It is applied only when something was stored and matched.
    const int formatIndex = m_ui.format->findData(QString::fromStdString(read("Format")).toInt());
    if (!read("Format").empty() && formatIndex >= 0)
        m_ui.format->setCurrentIndex(formatIndex);
    // With signals blocked, the format handler does not run, so the model is told here.
    m_model.setNumberFormat(static_cast<NumberFormat>(m_ui.format->currentData().toInt()));
    indexOf(m_ui.kind, read("Kind"));
    indexOf(m_ui.saveFormat, read("SaveFormat"));
    m_ui.validOnly->setChecked(read("ValidOnly") == "1");
    m_ui.onePerNumber->setChecked(read("OnePerNumber") == "1");
    // Per card is on unless "0" was stored.
    m_ui.perCard->setChecked(read("PerCard") != "0");
    const QByteArray geometry = QByteArray::fromBase64(QByteArray::fromStdString(read("Geometry")));
    // m_placed records whether a saved geometry was applied; placeOver keeps a placed window where
    // it is.
    m_placed = !geometry.isEmpty() && restoreGeometry(geometry);
    if (!m_placed)
        resize(960, 600);
    const QByteArray columns = QByteArray::fromBase64(QByteArray::fromStdString(read("Columns")));
    if (!columns.isEmpty()) {
        QHeaderView* header = m_ui.table->horizontalHeader();
        const QSignalBlocker quiet(header);
        header->restoreState(columns);
        // The saved header state may carry a sort indicator, but the session starts unsorted. The
        // blocker keeps this from calling setSort.
        header->setSortIndicator(-1, Qt::AscendingOrder); // the rows come in reading order
    }
    // The signals were blocked, so the restored choices reach the session only through these
    // calls.
    m_session.setPerCard(m_ui.perCard->isChecked());
    m_session.setRegion(currentRegion());
    m_session.setFilter(currentFilter());
}

void FormatWindow::storeChoice(const char* key, const std::string& value)
{
    try {
        m_settings.write(key, value);
    } catch (const Failure&) {
        // The choice holds for this session; the status line is no place for it.
    }
}

std::string FormatWindow::currentRegion() const
{
    return m_ui.region->currentData().toString().toStdString();
}

// Everything comes from the controls except the number format, which is the model's.
contacts::ViewFilter FormatWindow::currentFilter() const
{
    contacts::ViewFilter f;
    f.search = m_ui.search->text().toStdString();
    f.validOnly = m_ui.validOnly->isChecked();
    f.kinds = m_ui.kind->currentData().toUInt();
    f.onePerNumber = m_ui.onePerNumber->isChecked();
    f.format = m_model.numberFormat();
    f.changes = static_cast<contacts::ChangesFilter>(m_ui.changes->currentData().toInt());
    f.shared = m_ui.shared->isChecked();
    return f;
}

void FormatWindow::filterChanged()
{
    m_session.setFilter(currentFilter());
    refresh();
}

void FormatWindow::open(const QWidget* over)
{
    // An open window is only brought to the front; its rows are not read again.
    if (isVisible()) {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        return;
    }
    placeOver(over);
    // Each open of a hidden window places it twice and reads the input list again.
    show();
    // Shown, the window has its frame: placed again should it not fit.
    placeOver(over);
    raise();
    activateWindow();
    readAgain();
}

void FormatWindow::placeOver(const QWidget* over)
{
    // The screen of the window it opens over, or its own screen when there is none.
    const QScreen* screen = over != nullptr && over->screen() != nullptr ? over->screen() : this->screen();
    if (screen == nullptr)
        return;
    // The frame around the window is known only once it is shown: the
    // difference of a top-level window's frame and inside is left for it.
    const QSize frame = frameGeometry().size() - geometry().size();
    const WindowPlacement p = placeWindow(screen->availableGeometry(), frame, frameGeometry(), m_placed,
        over != nullptr ? over->frameGeometry().center() : screen->availableGeometry().center());
    if (p.size != size())
        resize(p.size);
    // Without a position, the window stays where it is and m_placed is unchanged.
    if (!p.topLeft)
        return;
    move(*p.topLeft);
    m_placed = true;
}

void FormatWindow::readAgain()
{
    m_session.readAgain();
    refresh();
}

void FormatWindow::addPaths(const std::vector<std::string>& paths)
{
    m_session.addPaths(paths);
    refresh();
}

void FormatWindow::stopReading()
{
    m_session.stopReading();
    refresh();
}

bool FormatWindow::busy() const
{
    return m_session.busy();
}

bool FormatWindow::reading() const
{
    return m_session.reading();
}

void FormatWindow::tick()
{
    m_session.poll();
    refresh();
}

void FormatWindow::refresh()
{
    // The model is reset only when the session holds a new store. The store comes before the view,
    // because setSource empties the view.
    if (m_storeSeen != m_session.storeGeneration()) {
        m_model.setSource(&m_session.store(), &m_session.files());
        m_storeSeen = m_session.storeGeneration();
    }
    if (m_shownSeen != m_session.shownGeneration()) {
        m_model.setView(m_session.shown());
        m_shownSeen = m_session.shownGeneration();
    }
    // The message explains an empty table while the main window's input list is empty.
    if (m_session.inputsEmpty()) {
        m_ui.message->setText(tr(kEmptyListMessage));
        m_ui.message->show();
    } else {
        m_ui.message->hide();
    }
    m_ui.stop->setEnabled(m_session.reading() || m_session.writingCards());
    m_ui.writeCards->setEnabled(!m_session.writingCards());
    m_ui.saveAs->setEnabled(!m_session.saving());
    m_ui.copy->setEnabled(!m_session.copying());
    updateProgress();
    updateStatus();
    // The timer runs only while the session runs; a refresh from tick stops it once the work ends.
    if (!m_session.running())
        m_timer->stop();
    else if (!m_timer->isActive())
        m_timer->start();
    // Outcomes come last, so any dialog appears over controls that are already up to date.
    showOutcomes();
}

void FormatWindow::showOutcomes()
{
    const std::vector<FormatSession::Outcome> outcomes = m_session.takeOutcomes();
    if (outcomes.empty())
        return;
    const QtDesktop::DialogOwner owner(m_desktop, this);
    for (const FormatSession::Outcome& o : outcomes) {
        // A finished save is silent unless it failed. A card write puts its summary on the status
        // line; any other outcome is a copy, either failed or holding the text for the clipboard.
        if (o.kind == FormatSession::Outcome::Kind::Saved) {
            if (!o.error.empty())
                m_desktop.errorReport("The rows could not be saved to " + o.path + ": " + o.error);
        } else if (o.kind == FormatSession::Outcome::Kind::Written) {
            m_written = writeSummary(o.written, o.error);
            updateStatus();
        } else if (!o.error.empty()) {
            m_desktop.errorReport("The rows could not be copied: " + o.error);
        } else if (!m_desktop.clipboardSetText(o.text)) {
            m_desktop.errorReport("The clipboard is held by another program: the rows were not copied");
        }
    }
}

void FormatWindow::updateProgress()
{
    const ProgressFigures p = progressFigures(progressFacts(m_session));
    m_ui.progress->setRange(0, p.maximum);
    // A range of 0 to 0 makes QProgressBar show a busy bar, so no value or text is set.
    if (p.maximum == 0)
        return;
    m_ui.progress->setValue(p.value);
    m_ui.progress->setFormat(fromUtf8(p.format));
}

QString FormatWindow::statusText() const
{
    return m_ui.status->text();
}

void FormatWindow::updateStatus()
{
    const StatusLine line = statusLine(statusFacts(m_session, static_cast<std::size_t>(m_model.rowCount()), m_written));
    const QString text = fromUtf8(line.text);
    // The status is set only when its text changes, since refresh runs on every 50 ms tick.
    if (text != m_ui.status->text()) {
        m_ui.status->setText(text);
        // A label named for what it holds tells its text as its description.
        m_ui.status->setAccessibleDescription(text);
    }
    const QString tip = fromUtf8(line.tip);
    if (tip != m_ui.status->toolTip())
        m_ui.status->setToolTip(tip);
}

std::vector<std::uint32_t> FormatWindow::selectedOrShown() const
{
    // With nothing selected, every shown row is used in view order. Otherwise the selection is
    // sorted by table position and mapped to store rows: rows 5 and 2 of view {10,11,12,13,14,15}
    // give {12,15}.
    const QModelIndexList selected = m_ui.table->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return m_model.view();
    std::vector<int> rows;
    for (const QModelIndex& i : selected)
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    std::vector<std::uint32_t> out;
    for (const int r : rows)
        out.push_back(m_model.view()[static_cast<std::size_t>(r)]);
    return out;
}

std::vector<int> FormatWindow::shownColumns() const
{
    const QHeaderView* header = m_ui.table->horizontalHeader();
    std::vector<int> columns;
    // Columns are walked in visual order and hidden ones are skipped, so copies follow the columns
    // as the user arranged them.
    for (int visual = 0; visual < contacts::kViewColumns; ++visual) {
        const int c = header->logicalIndex(visual);
        if (c >= 0 && !header->isSectionHidden(c))
            columns.push_back(c);
    }
    return columns;
}

void FormatWindow::copyRows()
{
    // With the search box focused, Copy copies its text instead of rows.
    if (m_ui.search->hasFocus()) {
        m_ui.search->copy();
        return;
    }
    // refresh runs only when the session starts a copy, which disables the Copy button until the
    // outcome arrives.
    if (m_session.copy(selectedOrShown(), shownColumns()))
        refresh();
}

void FormatWindow::saveAs()
{
    // Only one save runs at a time.
    if (m_session.saving())
        return;
    const auto format = static_cast<SaveFormat>(m_ui.saveFormat->currentData().toInt());
    const QtDesktop::DialogOwner owner(m_desktop, this);
    const std::string path = m_desktop.saveFileDialog(saveAsRequest(format));
    if (path.empty())
        return;
    std::error_code error;
    // symlink_status makes an existing link, even a broken one, ask before being overwritten. On
    // an error the status is not found, so no question is asked.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error))
        && !m_desktop.question(overwriteQuestion(path)))
        return;
    // The save runs in the session; its result arrives later as an outcome.
    m_session.save(path, format);
    refresh();
}

void FormatWindow::chooseCountry()
{
    const std::vector<std::uint32_t> rows = selectedOrShown();
    // An explicit selection is required; the fallback to every shown row is not accepted here.
    if (m_ui.table->selectionModel()->selectedRows().isEmpty() || rows.empty()) {
        const QtDesktop::DialogOwner owner(m_desktop, this);
        m_desktop.information("Select the rows of the cards whose country you choose first.");
        return;
    }
    // The regions as the Region chooser names them, and "none" to take a choice back.
    const std::string none = tr("None: decided from each card").toStdString();
    std::vector<std::string> items { none };
    std::vector<std::string> codes { std::string() };
    // Entry 0 of the Region box is skipped because the list's first entry is "None" with an empty
    // code. items and codes stay parallel, index for index.
    for (int i = 1; i < m_ui.region->count(); ++i) {
        items.push_back(m_ui.region->itemText(i).toStdString());
        codes.push_back(m_ui.region->itemData(i).toString().toStdString());
    }
    const std::string chosen = m_session.chosenRegion(rows.front());
    // The preselected entry is the card's own chosen region, or else the window's region; a code
    // not in the list preselects None.
    const auto current = std::find(codes.begin(), codes.end(), chosen.empty() ? currentRegion() : chosen);
    const QtDesktop::DialogOwner owner(m_desktop, this);
    const std::string answer = m_desktop.chooseItem("Country for These Cards",
        "&Country of the cards of the " + counted(rows.size(), "row", "rows") + " selected:", items,
        current == codes.end() ? none : items[static_cast<std::size_t>(current - codes.begin())]);
    if (answer.empty())
        return;
    // The answer is mapped back to its code by its text.
    const auto at = std::find(items.begin(), items.end(), answer);
    if (at == items.end())
        return;
    m_session.chooseRegion(rows, codes[static_cast<std::size_t>(at - items.begin())]);
    refresh();
}

void FormatWindow::writeFixedCards()
{
    if (m_session.writingCards())
        return;
    const QtDesktop::DialogOwner owner(m_desktop, this);
    // The dialog opens with the last choice made.
    WriteCardsDialog dialog(m_desktop, m_writeChoice, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    writeFixedCards(dialog.choice());
}

void FormatWindow::writeFixedCards(const WriteCardsChoice& choice)
{
    if (m_session.writingCards())
        return;
    m_writeChoice = choice;
    // Replacing files in place asks first and needs at least one file that will change; writing
    // into a folder asks nothing.
    if (!choice.intoFolder) {
        const std::size_t files = m_session.filesToChange();
        const QtDesktop::DialogOwner owner(m_desktop, this);
        if (files == 0) {
            m_desktop.information("No file holds a number that will change: nothing to replace.");
            return;
        }
        if (!m_desktop.question("Replace " + counted(files, "file", "files")
                + " with the fixed cards, keeping each original as FILE.orig?"))
            return;
    }
    // The previous write's summary is cleared before the new write starts.
    m_written.clear();
    m_session.setRewriteFormat(choice.format, choice.reformat);
    m_session.writeFixedCards({ choice.format, choice.reformat, choice.intoFolder, choice.folder });
    refresh();
}

void FormatWindow::showColumnMenu(const QPoint& at)
{
    QHeaderView* header = m_ui.table->horizontalHeader();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ColumnMenu"));
    for (int c = 0; c < contacts::kViewColumns; ++c) {
        QAction* column = menu.addAction(QString::fromLatin1(FormatTableModel::columnTitle(c)));
        column->setCheckable(true);
        column->setChecked(!header->isSectionHidden(c));
        connect(column, &QAction::toggled, this, [this, header, c](bool shown) {
            // The last column shown stays.
            if (!shown && shownColumns().size() <= 1)
                return;
            // The toggle is refused when only this column is shown, so the table always keeps at
            // least one column.
            header->setSectionHidden(c, !shown);
        });
    }
    menu.exec(header->viewport()->mapToGlobal(at));
}

void FormatWindow::showRowMenu(const QPoint& at)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("RowMenu"));
    menu.addAction(tr("Country for these cards..."), this, [this] { chooseCountry(); });
    menu.addAction(tr("Copy"), this, [this] { copyRows(); });
    menu.exec(m_ui.table->viewport()->mapToGlobal(at));
}

void FormatWindow::closeEvent(QCloseEvent* event)
{
    // The rows go with the window (it reads them again when opened), once a
    // save that writes them is done.
    m_session.close();
    // The geometry and column layout are stored here and read back by restoreChoices when the
    // window is next built.
    storeChoice("Geometry", saveGeometry().toBase64().toStdString());
    storeChoice("Columns", m_ui.table->horizontalHeader()->saveState().toBase64().toStdString());
    // A refresh after closing stops the timer when nothing still runs and reports any outcomes.
    refresh();
    event->accept();
}

void FormatWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag that carries URLs is accepted; dropEvent keeps only the local files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void FormatWindow::dropEvent(QDropEvent* event)
{
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    event->acceptProposedAction();
    addPaths(paths);
}

bool FormatWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A Copy key press on the table is handled here and consumed, so the table's own copy does not
    // run as well.
    if (watched == m_ui.table && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copyRows();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qv
