#include "window/FormatWindow.h"

#include "contacts/ContactFileReader.h"
#include "contacts/ContactOutput.h"
#include "contacts/ContactsReading.h"
#include "contacts/PhoneNormaliser.h"
#include "export/ExportPrompts.h"
#include "extract/OrderedExtraction.h"
#include "foundation/Failure.h"
#include "foundation/OutputWriter.h"
#include "input/InputExpansion.h"
#include "window/QtDesktop.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qv {

using contacts::ContactStore;
using contacts::NumberFormat;
using contacts::NumberKind;

namespace {

constexpr const char* kTitle = "Format Phone Numbers";
constexpr const char* kEmptyListMessage
    = "The main window's input list is empty: add files to it first (or drop files here), then press Read Again.";
constexpr int kTickMs = 50;
// The blocks of rows read but not yet shown: small, as they are taken over
// whole by the store (see ContactStore::absorb).
constexpr std::size_t kPendingBlockBytes = std::size_t { 256 } << 10;

// How much lower than the GUI thread's the reading threads' priority is.
constexpr int kReaderNice = 5;

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

struct Stopped { };

std::uint32_t kindBit(NumberKind kind)
{
    return std::uint32_t { 1 } << static_cast<unsigned>(kind);
}

// A text field for a spreadsheet's paste: tabs and line breaks become spaces
// (they would split the row), and a text field a spreadsheet would take for a
// formula or a number is guarded as the CSV for spreadsheets guards it. The
// card's number (not text) stays a number.
void appendTabField(std::string& out, std::string_view field, bool text)
{
    if (text && contacts::spreadsheetGuard(field))
        out.push_back('\'');
    for (const char c : field)
        out.push_back(c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
}

// "1 card", "2 cards".
QString counted(std::uint64_t n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
}

QString megabytes(std::uint64_t bytes, std::uint64_t total)
{
    const double mb = static_cast<double>(bytes) / 1e6;
    return total < 10'000'000 ? QString::number(mb, 'f', 1) : QString::number(static_cast<std::uint64_t>(mb + 0.5));
}

// The first few names of a list, then how many more: the status line keeps
// to a line or two however many files it names.
constexpr int kNamesShown = 3;

} // namespace

// A job on a thread of its own. The thread writes the results, then done;
// the GUI thread reads them once it sees done. Destroying the job stops it
// and waits for the thread.
struct FormatWindow::Job {
    std::atomic<bool> stop { false };
    std::atomic<bool> done { false };
    std::thread thread;
    // Results.
    std::vector<std::uint32_t> view;
    ContactStore store;
    std::string error;
    std::string region;
    std::atomic<std::size_t> rowsDone { 0 }; // a copy's progress
    // What a view job shows.
    contacts::ViewFilter filter;
    contacts::ViewSort sort;
    std::size_t storeSize = 0;

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    virtual ~Job()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
    // A thread the system will not start (a limit on processes) leaves the
    // job done at once, with the error.
    template <class Work> void start(Work work)
    {
        try {
            thread = std::thread([this, work = std::move(work)]() mutable {
                try {
                    work(*this);
                } catch (const Stopped&) {
                } catch (const contacts::ReadingStopped&) {
                } catch (const std::exception& e) {
                    error = e.what();
                }
                done.store(true, std::memory_order_release);
            });
        } catch (const std::system_error& e) {
            error = std::string("no thread could be started for it (") + e.what() + ")";
            done.store(true, std::memory_order_release);
        }
    }
    bool finished() const { return done.load(std::memory_order_acquire); }
};

// The reading: rows wait in pending (under the mutex) until the GUI thread
// takes them.
struct FormatWindow::ReadJob final : Job {
    std::mutex mutex;
    ContactStore pending { kPendingBlockBytes };
    std::vector<std::string> files; // expanded, in order; set once, before any row
    bool filesTaken = false;
    std::vector<FileNote> notes;
    std::atomic<std::uint64_t> bytes { 0 };
    std::atomic<std::uint64_t> totalBytes { 0 };
    std::atomic<std::size_t> filesDone { 0 };
    std::atomic<std::size_t> filesTotal { 0 };
    std::uint32_t base = 0; // file number of the first file

    ~ReadJob() override
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
};

FormatWindow::FormatWindow(Desktop& desktop, Settings& settings, std::function<std::vector<std::string>()> inputs,
    std::function<void(const std::vector<std::string>&)> addInputs, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_desktop(desktop)
    , m_settings(settings)
    , m_inputs(std::move(inputs))
    , m_addInputs(std::move(addInputs))
{
    setObjectName(QStringLiteral("FormatWindow"));
    setWindowTitle(QString::fromLatin1(kTitle));
    setAccessibleName(QString::fromLatin1(kTitle));
    setAcceptDrops(true);
    m_model.setSource(&m_store, &m_files);
    m_shownValid = false;
    buildControls();
    restoreChoices();
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &FormatWindow::tick);
    updateStatus();
}

FormatWindow::~FormatWindow()
{
    m_timer->stop();
    // The program ends: a save still running is let finish, never cut off.
    if (m_saveJob && m_saveJob->thread.joinable())
        m_saveJob->thread.join();
    stopAll();
}

void FormatWindow::buildControls()
{
    const auto named = [](QWidget* w, const char* name, const QString& accessible) {
        w->setObjectName(QString::fromLatin1(name));
        w->setAccessibleName(accessible);
    };
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    m_readAgain = new QPushButton(tr("&Read Again"), this);
    named(m_readAgain, "ReadAgain", tr("Read Again"));
    m_stop = new QPushButton(tr("S&top"), this);
    named(m_stop, "Stop", tr("Stop reading"));
    m_stop->setEnabled(false);
    m_progress = new QProgressBar(this);
    named(m_progress, "Progress", tr("Reading progress"));
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setTextVisible(true);
    m_progress->setFormat(QString());
    top->addWidget(m_readAgain);
    top->addWidget(m_stop);
    top->addWidget(m_progress, 1);
    layout->addLayout(top);

    auto* choices = new QHBoxLayout;
    auto* regionLabel = new QLabel(tr("Re&gion:"), this);
    m_region = new QComboBox(this);
    named(m_region, "Region", tr("Region of numbers written without a country code"));
    regionLabel->setBuddy(m_region);
    m_region->addItem(tr("None: only numbers written with +"), QString());
    {
        std::vector<std::pair<QString, QString>> regions;
        for (const std::string& code : contacts::PhoneNormaliser::regions()) {
            const QString c = QString::fromStdString(code);
            const QLocale::Territory t = QLocale::codeToTerritory(c);
            const QString name = t == QLocale::AnyTerritory ? c : QLocale::territoryToString(t);
            regions.emplace_back(name + QStringLiteral(" (") + c + QLatin1Char(')'), c);
        }
        std::sort(regions.begin(), regions.end(),
            [](const auto& a, const auto& b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
        for (const auto& [text, code] : regions)
            m_region->addItem(text, code);
    }
    auto* formatLabel = new QLabel(tr("&Format:"), this);
    m_format = new QComboBox(this);
    named(m_format, "Format", tr("Number format"));
    formatLabel->setBuddy(m_format);
    m_format->addItem(tr("E.164 (+4930123456)"), static_cast<int>(NumberFormat::E164));
    m_format->addItem(tr("International (+49 30 123456)"), static_cast<int>(NumberFormat::International));
    m_format->addItem(tr("National (030 123456)"), static_cast<int>(NumberFormat::National));
    m_format->addItem(tr("Link (tel:+49-30-123456)"), static_cast<int>(NumberFormat::Rfc3966));
    m_format->addItem(tr("Digits (4930123456)"), static_cast<int>(NumberFormat::Digits));
    m_format->setCurrentIndex(1);
    choices->addWidget(regionLabel);
    choices->addWidget(m_region, 1);
    choices->addWidget(formatLabel);
    choices->addWidget(m_format, 1);
    layout->addLayout(choices);

    auto* filters = new QHBoxLayout;
    m_search = new QLineEdit(this);
    named(m_search, "Search", tr("Search names, labels and numbers"));
    m_search->setPlaceholderText(tr("Search names, labels and numbers (Ctrl+F)"));
    m_search->setClearButtonEnabled(true);
    m_validOnly = new QCheckBox(tr("&Valid numbers only"), this);
    named(m_validOnly, "ValidOnly", tr("Valid numbers only"));
    m_kind = new QComboBox(this);
    named(m_kind, "Kind", tr("Kinds of number shown"));
    m_kind->addItem(tr("All kinds"), QVariant::fromValue((1U << contacts::kNumberKindCount) - 1));
    m_kind->addItem(tr("Mobile, or fixed line or mobile"),
        QVariant::fromValue(kindBit(NumberKind::Mobile) | kindBit(NumberKind::FixedLineOrMobile)));
    for (int k = 0; k < contacts::kNumberKindCount; ++k) {
        const auto kind = static_cast<NumberKind>(k);
        m_kind->addItem(fromUtf8(contacts::kindLabel(kind)), QVariant::fromValue(kindBit(kind)));
    }
    m_onePerNumber = new QCheckBox(tr("&One row per number"), this);
    named(m_onePerNumber, "OnePerNumber", tr("One row per number"));
    filters->addWidget(m_search, 2);
    filters->addWidget(m_validOnly);
    filters->addWidget(m_kind, 1);
    filters->addWidget(m_onePerNumber);
    layout->addLayout(filters);

    m_message = new QLabel(this);
    named(m_message, "Message", tr("Message"));
    m_message->setWordWrap(true);
    m_message->hide();
    layout->addWidget(m_message);

    m_table = new QTableView(this);
    named(m_table, "Table", tr("Telephone entries"));
    m_table->setModel(&m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    // Tab and Shift+Tab go on to the other controls; the arrow keys move
    // within the table.
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    // Rows of one height, so the view never measures rows off screen.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->resizeSection(0, 180);
    header->resizeSection(1, 170);
    // The longest kind and the longest title show whole; a header's text
    // leaves room for the sort arrow.
    const QFontMetrics cells = m_table->fontMetrics();
    const QFontMetrics titles = header->fontMetrics();
    const int cellMargin = 2 * m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
    const int titleMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin)
        + header->style()->pixelMetric(QStyle::PM_HeaderMarkSize) + 8;
    const auto fit = [&](contacts::ViewColumn column, const QString& text) {
        const int c = static_cast<int>(column);
        const int title = titles.horizontalAdvance(QString::fromLatin1(FormatTableModel::columnTitle(c))) + titleMargin;
        header->resizeSection(
            c, std::max({ header->sectionSize(c), title, cells.horizontalAdvance(text) + cellMargin }));
    };
    fit(contacts::ViewColumn::Kind, fromUtf8(contacts::kindLabel(NumberKind::FixedLineOrMobile)));
    fit(contacts::ViewColumn::Written, QString());
    m_table->installEventFilter(this);
    layout->addWidget(m_table, 1);

    m_status = new QLabel(this);
    named(m_status, "Status", tr("Rows shown, cards and files read, files not read"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_status);

    auto* bottom = new QHBoxLayout;
    auto* saveLabel = new QLabel(tr("Save &as:"), this);
    m_saveFormat = new QComboBox(this);
    named(m_saveFormat, "SaveFormat", tr("Save format"));
    saveLabel->setBuddy(m_saveFormat);
    m_saveFormat->addItem(tr("CSV"), static_cast<int>(SaveFormat::Csv));
    m_saveFormat->addItem(tr("CSV for spreadsheets"), static_cast<int>(SaveFormat::ExcelCsv));
    m_saveFormat->addItem(tr("JSON Lines"), static_cast<int>(SaveFormat::Jsonl));
    m_saveFormat->addItem(tr("One number per line"), static_cast<int>(SaveFormat::Lines));
    m_saveAs = new QPushButton(tr("Save As..."), this);
    named(m_saveAs, "SaveAs", tr("Save As"));
    m_copy = new QPushButton(tr("Copy"), this);
    named(m_copy, "Copy", tr("Copy rows"));
    m_close = new QPushButton(tr("Close"), this);
    named(m_close, "Close", tr("Close"));
    bottom->addWidget(saveLabel);
    bottom->addWidget(m_saveFormat);
    bottom->addWidget(m_saveAs);
    bottom->addStretch(1);
    bottom->addWidget(m_copy);
    bottom->addWidget(m_close);
    layout->addLayout(bottom);
    // Names for assistive technology where a control has none of its own: the
    // search's clear button is Qt's, and on Linux a combo box is named by its
    // label alone (the name on the bus is the entry it shows).
    for (QAbstractButton* clear : m_search->findChildren<QAbstractButton*>())
        clear->setAccessibleName(tr("Clear search"));
    auto* kindLabel = new QLabel(tr("&Kind:"), this);
    kindLabel->setBuddy(m_kind);
    filters->insertWidget(filters->indexOf(m_kind), kindLabel);

    connect(m_readAgain, &QPushButton::clicked, this, &FormatWindow::readAgain);
    connect(m_stop, &QPushButton::clicked, this, &FormatWindow::stopReading);
    connect(m_saveAs, &QPushButton::clicked, this, &FormatWindow::saveAs);
    connect(m_copy, &QPushButton::clicked, this, &FormatWindow::copyRows);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    const auto filterChanged = [this] {
        m_viewDirty = true;
        if (m_viewJob)
            m_viewJob->stop = true;
        tick();
    };
    connect(m_search, &QLineEdit::textChanged, this, filterChanged);
    connect(m_validOnly, &QCheckBox::toggled, this, [this, filterChanged](bool on) {
        storeChoice("ValidOnly", on ? "1" : "0");
        filterChanged();
    });
    connect(m_onePerNumber, &QCheckBox::toggled, this, [this, filterChanged](bool on) {
        storeChoice("OnePerNumber", on ? "1" : "0");
        filterChanged();
    });
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this, filterChanged](int index) {
        storeChoice("Kind", std::to_string(index));
        filterChanged();
    });
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this, filterChanged](int section, Qt::SortOrder order) {
        m_sort = { section, order == Qt::DescendingOrder };
        filterChanged();
    });
    connect(m_format, &QComboBox::currentIndexChanged, this, [this, filterChanged](int) {
        const auto format = static_cast<NumberFormat>(m_format->currentData().toInt());
        m_model.setNumberFormat(format);
        storeChoice("Format", std::to_string(static_cast<int>(format)));
        // The search also matches the number as shown.
        if (!m_search->text().isEmpty())
            filterChanged();
    });
    connect(m_region, &QComboBox::currentIndexChanged, this, [this](int) {
        storeChoice("Region", currentRegion().empty() ? "none" : currentRegion());
        startRegionJob();
    });
    connect(m_saveFormat, &QComboBox::currentIndexChanged, this,
        [this](int index) { storeChoice("SaveFormat", std::to_string(index)); });

    const auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Find, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    shortcut(QKeySequence::Save, [this] { saveAs(); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });
    // Ctrl+C in the search box copies its text; elsewhere it copies rows.
    shortcut(QKeySequence::Copy, [this] { copyRows(); });
}

void FormatWindow::restoreChoices()
{
    const auto read = [this](const char* key) {
        try {
            return m_settings.read(key);
        } catch (const Failure&) {
            return std::string();
        }
    };
    const auto indexOf = [](QComboBox* box, const std::string& stored) {
        bool ok = false;
        const int i = QString::fromStdString(stored).toInt(&ok);
        if (ok && i >= 0 && i < box->count())
            box->setCurrentIndex(i);
    };
    QSignalBlocker blockers[] = { QSignalBlocker(m_region), QSignalBlocker(m_format), QSignalBlocker(m_kind),
        QSignalBlocker(m_validOnly), QSignalBlocker(m_onePerNumber), QSignalBlocker(m_saveFormat) };
    std::string region = read("Region");
    if (region.empty())
        region = contacts::PhoneNormaliser::userRegion();
    else if (region == "none")
        region.clear();
    const int regionIndex = m_region->findData(QString::fromStdString(region));
    m_region->setCurrentIndex(regionIndex < 0 ? 0 : regionIndex);
    const int formatIndex = m_format->findData(QString::fromStdString(read("Format")).toInt());
    if (!read("Format").empty() && formatIndex >= 0)
        m_format->setCurrentIndex(formatIndex);
    m_model.setNumberFormat(static_cast<NumberFormat>(m_format->currentData().toInt()));
    indexOf(m_kind, read("Kind"));
    indexOf(m_saveFormat, read("SaveFormat"));
    m_validOnly->setChecked(read("ValidOnly") == "1");
    m_onePerNumber->setChecked(read("OnePerNumber") == "1");
    const QByteArray geometry = QByteArray::fromBase64(QByteArray::fromStdString(read("Geometry")));
    m_placed = !geometry.isEmpty() && restoreGeometry(geometry);
    if (!m_placed)
        resize(960, 600);
    const QByteArray columns = QByteArray::fromBase64(QByteArray::fromStdString(read("Columns")));
    if (!columns.isEmpty()) {
        QHeaderView* header = m_table->horizontalHeader();
        const QSignalBlocker quiet(header);
        header->restoreState(columns);
        header->setSortIndicator(-1, Qt::AscendingOrder); // the rows come in reading order
    }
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
    return m_region->currentData().toString().toStdString();
}

contacts::ViewFilter FormatWindow::currentFilter() const
{
    contacts::ViewFilter f;
    f.search = m_search->text().toStdString();
    f.validOnly = m_validOnly->isChecked();
    f.kinds = m_kind->currentData().toUInt();
    f.onePerNumber = m_onePerNumber->isChecked();
    f.format = m_model.numberFormat();
    return f;
}

void FormatWindow::open(const QWidget* over)
{
    if (isVisible()) {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        return;
    }
    placeOver(over);
    show();
    // Shown, the window has its frame: placed again should it not fit.
    placeOver(over);
    raise();
    activateWindow();
    readAgain();
}

void FormatWindow::placeOver(const QWidget* over)
{
    const QScreen* screen = over != nullptr && over->screen() != nullptr ? over->screen() : this->screen();
    if (screen == nullptr)
        return;
    const QRect room = screen->availableGeometry();
    // The frame around the window is known only once it is shown: the
    // difference of a top-level window's frame and inside is left for it.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize size = this->size().boundedTo(room.size() - frame);
    if (size != this->size())
        resize(size);
    if (m_placed && room.contains(frameGeometry()))
        return;
    QRect placed(QPoint(), size + frame);
    placed.moveCenter(over != nullptr ? over->frameGeometry().center() : room.center());
    placed.moveRight(std::min(placed.right(), room.right()));
    placed.moveBottom(std::min(placed.bottom(), room.bottom()));
    placed.moveLeft(std::max(placed.left(), room.left()));
    placed.moveTop(std::max(placed.top(), room.top()));
    move(placed.topLeft());
    m_placed = true;
}

void FormatWindow::readAgain()
{
    if (m_saveJob || m_saveRequest) {
        // The rows being saved stay until the save is done.
        stopAll();
        m_readAgainAfterSave = true;
        m_timer->start();
        return;
    }
    m_readAgainAfterSave = false;
    stopAll();
    m_store.clear();
    m_files.clear();
    m_notes.clear();
    m_stopped.reset();
    m_cards = 0;
    m_queued.clear();
    m_model.setSource(&m_store, &m_files);
    m_shownValid = false;
    std::vector<std::string> inputs = m_inputs ? m_inputs() : std::vector<std::string>();
    if (inputs.empty()) {
        m_message->setText(tr(kEmptyListMessage));
        m_message->show();
        updateStatus();
        return;
    }
    m_message->hide();
    startReading(std::move(inputs));
}

void FormatWindow::addPaths(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    std::vector<std::string> added = paths;
    if (m_addInputs && m_inputs) {
        const std::vector<std::string> before = m_inputs();
        m_addInputs(paths);
        const std::vector<std::string> after = m_inputs();
        if (after.size() < before.size() || !std::equal(before.begin(), before.end(), after.begin())) {
            readAgain(); // the list changed otherwise: read it whole
            return;
        }
        added.assign(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end());
        if (added.empty())
            return;
    }
    m_message->hide();
    if (m_read)
        m_queued.push_back(added);
    else
        startReading(added);
}

void FormatWindow::startReading(std::vector<std::string> inputs)
{
    m_stopped.reset();
    m_problem.clear();
    m_read = std::make_unique<ReadJob>();
    ReadJob& r = *m_read;
    r.base = static_cast<std::uint32_t>(m_files.size());
    m_readRegion = currentRegion();
    const std::string region = m_readRegion;
    r.start([&r, inputs = std::move(inputs), region](Job&) {
        const unsigned jobs = std::max(1U, std::thread::hardware_concurrency());
        std::vector<std::string> files = expandInputs(
            inputs, false,
            [&r](const std::string& path, const std::string& description) {
                const std::lock_guard<std::mutex> lock(r.mutex);
                r.notes.push_back({ path, description });
            },
            jobs, HiddenFiles::Leave, &r.stop);
        if (r.stop)
            throw Stopped {};
        std::uint64_t total = 0;
        for (const std::string& f : files) {
            if (r.stop)
                throw Stopped {};
            struct stat st { };
            if (::stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                total += static_cast<std::uint64_t>(st.st_size);
        }
        {
            const std::lock_guard<std::mutex> lock(r.mutex);
            r.files = files;
        }
        r.totalBytes = total;
        r.filesTotal = files.size();
        std::size_t current = 0;
        std::size_t rowsInFile = 0;
        bool failed = false;
        OrderedCallbacks callbacks;
        callbacks.onRows = [&](std::string_view records, std::uint64_t cardsBefore) {
            if (r.stop)
                throw Stopped {};
            const std::lock_guard<std::mutex> lock(r.mutex);
            const std::size_t before = r.pending.size();
            contacts::decodeRecords(records, r.base + static_cast<std::uint32_t>(current), r.pending, cardsBefore);
            rowsInFile += r.pending.size() - before;
        };
        callbacks.onError = [&](const std::string& path, const std::string& description) {
            const std::lock_guard<std::mutex> lock(r.mutex);
            r.notes.push_back({ path, description });
            failed = true;
        };
        callbacks.onWarning = [&](const std::string& path, const ReadWarning& warning) {
            const std::lock_guard<std::mutex> lock(r.mutex);
            r.notes.push_back({ path, warning.message(), true });
        };
        callbacks.onFileDone = [&] {
            if (!failed && rowsInFile == 0) {
                const std::lock_guard<std::mutex> lock(r.mutex);
                r.notes.push_back({ files[current], "no telephone entry" });
            }
            ++current;
            rowsInFile = 0;
            failed = false;
            r.filesDone = current;
            if (r.stop)
                throw Stopped {};
        };
        // The reading threads yield to the GUI thread when the cores are busy.
        const WorkerFactory workers = [make = contacts::storeWorkers(region, &r.stop)] {
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kReaderNice);
            return make();
        };
        readInOrder(files, workers, jobs, r.bytes, callbacks);
    });
    m_stop->setEnabled(true);
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_timer->start();
    updateProgress();
}

void FormatWindow::stopReading()
{
    if (m_read)
        m_read->stop = true;
    m_queued.clear();
}

bool FormatWindow::readersRunning() const
{
    return m_viewJob || m_regionJob || m_saveJob || m_copyJob;
}

bool FormatWindow::busy() const
{
    return m_read || readersRunning() || m_viewDirty || m_saveRequest || m_readAgainAfterSave;
}

bool FormatWindow::reading() const
{
    return m_read != nullptr;
}

void FormatWindow::mergePending()
{
    if (!m_read || readersRunning() || m_saveRequest)
        return;
    ReadJob& r = *m_read;
    ContactStore rows(kPendingBlockBytes);
    std::vector<FileNote> notes;
    {
        const std::lock_guard<std::mutex> lock(r.mutex);
        if (!r.filesTaken && r.files.size() + r.base >= m_files.size() && (!r.files.empty() || r.finished())) {
            m_files.resize(r.base);
            m_files.insert(m_files.end(), r.files.begin(), r.files.end());
            r.filesTaken = true;
        }
        std::swap(rows, r.pending);
        notes.swap(r.notes);
    }
    m_notes.insert(m_notes.end(), std::make_move_iterator(notes.begin()), std::make_move_iterator(notes.end()));
    if (rows.empty()) {
        if (!notes.empty())
            updateStatus();
        return;
    }
    const std::size_t first = m_store.size();
    m_store.absorb(std::move(rows));
    for (std::size_t i = first; i < m_store.size(); ++i) {
        if (i == 0 || m_store.file(i) != m_store.file(i - 1) || m_store.card(i) != m_store.card(i - 1))
            ++m_cards;
    }
    m_viewDirty = true;
}

void FormatWindow::tick()
{
    std::erase_if(m_retired, [](const std::unique_ptr<ReadJob>& job) { return job->finished(); });
    if (m_read) {
        updateProgress();
        const bool finished = m_read->finished();
        mergePending();
        if (finished && !readersRunning()) {
            if (!m_read->error.empty())
                m_problem = tr("The reading ended early: %1").arg(fromUtf8(m_read->error));
            if (m_read->stop)
                m_stopped = StopNote { m_read->base + m_read->filesDone.load(),
                    m_read->base + m_read->filesTotal.load(), m_read->bytes.load(), m_read->totalBytes.load() };
            m_read.reset();
            m_stop->setEnabled(false);
            if (!m_queued.empty()) {
                std::vector<std::string> next = std::move(m_queued.front());
                m_queued.erase(m_queued.begin());
                startReading(std::move(next));
            }
        }
    }
    // The store is replaced only when no save reads it.
    if (m_regionJob && m_regionJob->finished() && !m_saveJob && !m_copyJob) {
        std::unique_ptr<Job> job = std::move(m_regionJob);
        if (!job->error.empty()) {
            m_problem = tr("The numbers could not be read in the new region: %1").arg(fromUtf8(job->error));
            m_readRegion = job->region; // not tried again and again
        } else if (!job->stop) {
            m_store = std::move(job->store);
            m_readRegion = job->region;
            m_model.setSource(&m_store, &m_files);
            m_shownValid = false;
            m_viewDirty = true;
        }
    }
    if (m_saveJob && m_saveJob->finished()) {
        std::unique_ptr<Job> job = std::move(m_saveJob);
        m_saveAs->setEnabled(true);
        const QtDesktop::DialogOwner owner(m_desktop, this);
        if (!job->error.empty())
            m_desktop.errorReport("The rows could not be saved to " + job->region + ": " + job->error);
        if (m_readAgainAfterSave) {
            readAgain();
            return;
        }
        if (!isVisible())
            freeRows();
    }
    if (m_copyJob && m_copyJob->finished()) {
        const std::unique_ptr<Job> job = std::move(m_copyJob);
        finishCopy(*job);
    }
    if (m_viewJob && m_viewJob->finished()) {
        std::unique_ptr<Job> job = std::move(m_viewJob);
        if (!job->error.empty())
            m_problem = tr("The rows shown could not be updated: %1").arg(fromUtf8(job->error));
        else if (!job->stop) {
            m_model.setView(std::move(job->view));
            m_shownFilter = job->filter;
            m_shownSort = job->sort;
            m_shownStoreSize = job->storeSize;
            m_shownValid = true;
        }
    }
    if (!m_read && !m_regionJob && !m_saveJob && !m_copyJob && currentRegion() != m_readRegion)
        startRegionJob();
    if (m_viewDirty && !m_viewJob && !m_regionJob && !m_saveJob && !m_copyJob)
        startViewJob();
    if (m_saveRequest && !m_viewDirty && !m_viewJob && !m_regionJob && !m_saveJob)
        startSave();
    if (m_read && !m_regionJob && !m_saveJob && m_viewJob == nullptr)
        mergePending();
    if (m_copyJob && !m_read) {
        const std::size_t total = m_copyJob->view.size();
        const std::size_t done = std::min(m_copyJob->rowsDone.load(std::memory_order_relaxed), total);
        m_progress->setRange(0, 1000);
        m_progress->setValue(total == 0 ? 0 : static_cast<int>(done * 1000 / total));
        m_progress->setFormat(tr("Copying: %1 of %2").arg(done).arg(counted(total, "row", "rows")));
    }
    updateStatus();
    const bool running
        = m_read || m_viewJob || m_regionJob || m_saveJob || m_copyJob || m_saveRequest || !m_retired.empty();
    if (running) {
        if (!m_timer->isActive())
            m_timer->start();
    } else {
        m_timer->stop();
        m_progress->setRange(0, 1000);
        m_progress->setValue(0);
        m_progress->setFormat(QString());
    }
}

void FormatWindow::startViewJob()
{
    m_viewDirty = false;
    m_viewJob = std::make_unique<Job>();
    Job& job = *m_viewJob;
    job.filter = currentFilter();
    job.sort = m_sort;
    job.storeSize = m_store.size();
    // Typing on in the search box only narrows the rows shown: their order
    // stays, so only they need looking at.
    std::vector<std::uint32_t> narrow;
    if (m_shownValid && contacts::RowMatcher::narrows(m_shownFilter, job.filter) && m_shownSort == job.sort
        && m_shownStoreSize == job.storeSize)
        narrow = m_model.view();
    const bool narrowing = !narrow.empty();
    const ContactStore* store = &m_store;
    const std::vector<std::string>* files = &m_files;
    job.start([store, files, narrowing, narrow = std::move(narrow)](Job& j) {
        j.view = narrowing ? contacts::narrowView(*store, narrow, j.filter, &j.stop)
                           : contacts::buildView(*store, *files, j.filter, j.sort, &j.stop);
    });
    if (!m_read) {
        // A long sort shows that it runs.
        m_progress->setRange(0, 0);
    }
    m_timer->start();
}

void FormatWindow::startRegionJob()
{
    if (currentRegion() == m_readRegion && !m_regionJob)
        return;
    if (m_read) {
        // The numbers being read are in the old region: read again.
        readAgain();
        return;
    }
    if (m_saveJob)
        return; // the tick after the save comes back here
    if (m_regionJob)
        m_regionJob->stop = true;
    if (m_viewJob)
        m_viewJob->stop = true;
    // Wait for the readers: the new store is made from the old.
    m_regionJob.reset();
    m_viewJob.reset();
    m_regionJob = std::make_unique<Job>();
    Job& job = *m_regionJob;
    job.region = currentRegion();
    const ContactStore* store = &m_store;
    job.start([store](Job& j) { contacts::renormalise(*store, j.region, j.store, &j.stop); });
    m_progress->setRange(0, 0);
    m_timer->start();
}

void FormatWindow::stopAll()
{
    // A save waiting for the view waits for the view built afresh.
    if (m_saveRequest && m_viewJob)
        m_viewDirty = true;
    for (Job* job : { static_cast<Job*>(m_read.get()), m_viewJob.get(), m_regionJob.get(), m_copyJob.get() }) {
        if (job != nullptr)
            job->stop = true;
    }
    // A copy looks for the stop every few thousand rows.
    if (m_copyJob) {
        m_copyJob.reset();
        m_copy->setEnabled(true);
    }
    // The reading is not waited for: it sees the stop within a buffer (or a
    // file, or a folder walk) and ends on its own; tick() lets it go then.
    if (m_read)
        m_retired.push_back(std::move(m_read));
    m_viewJob.reset();
    m_regionJob.reset();
    m_queued.clear();
    if (m_stop != nullptr)
        m_stop->setEnabled(false);
    if (m_timer != nullptr && (!m_retired.empty() || m_saveJob || m_saveRequest))
        m_timer->start(); // until the retired reading has ended, the save has run
    else if (m_timer != nullptr)
        m_timer->stop();
}

void FormatWindow::updateProgress()
{
    if (!m_read)
        return;
    const std::uint64_t total = m_read->totalBytes;
    const std::uint64_t done = std::min<std::uint64_t>(m_read->bytes, total);
    m_progress->setRange(0, 1000);
    m_progress->setValue(total == 0 ? 0 : static_cast<int>(done * 1000 / total));
    m_progress->setFormat(tr("%1 of %2 files, %3 of %4 MB")
                              .arg(m_read->filesDone.load())
                              .arg(m_read->filesTotal.load())
                              .arg(static_cast<double>(done) / 1e6, 0, 'f', 1)
                              .arg(static_cast<double>(total) / 1e6, 0, 'f', 1));
}

QString FormatWindow::statusText() const
{
    return m_status->text();
}

void FormatWindow::updateStatus()
{
    const std::size_t files = m_read ? m_read->base + m_read->filesDone.load() : m_files.size();
    QString text = tr("Showing %1 of %2; %3")
                       .arg(m_model.rowCount())
                       .arg(counted(m_store.size(), "row", "rows"), counted(m_cards, "card", "cards"));
    if (m_stopped) {
        text += tr(". Stopped: %1 of %2 files, %3 MB of %4 MB read")
                    .arg(m_stopped->files)
                    .arg(m_stopped->filesTotal)
                    .arg(megabytes(m_stopped->bytes, m_stopped->bytesTotal),
                        megabytes(m_stopped->bytesTotal, m_stopped->bytesTotal));
    } else {
        text += tr(" in %1 read").arg(counted(files, "file", "files"));
    }
    if (m_read)
        text += tr(" (reading)");
    if (!m_problem.isEmpty())
        text += QStringLiteral(". ") + m_problem;
    QStringList unread;
    QStringList empty;
    QStringList warned;
    for (const FileNote& n : m_notes) {
        if (n.warning)
            warned << fromUtf8(n.path) + QStringLiteral(" (") + fromUtf8(n.what) + QLatin1Char(')');
        else if (n.what == "no telephone entry")
            empty << fromUtf8(n.path);
        else
            unread << (n.path.empty() ? fromUtf8(n.what)
                                      : fromUtf8(n.path) + QStringLiteral(" (") + fromUtf8(n.what) + QLatin1Char(')'));
    }
    const auto list = [](const QStringList& names) {
        QString shown = names.mid(0, kNamesShown).join(QStringLiteral(", "));
        if (names.size() > kNamesShown)
            shown += tr(" and %1 more").arg(names.size() - kNamesShown);
        return shown;
    };
    QString tip;
    if (!unread.isEmpty()) {
        text += tr(". Could not read %1: %2")
                    .arg(counted(static_cast<std::uint64_t>(unread.size()), "file", "files"), list(unread));
        tip += tr("Could not read:") + QLatin1Char('\n') + unread.join(QLatin1Char('\n'));
    }
    if (!empty.isEmpty()) {
        text += tr(". No telephone entry in %1: %2")
                    .arg(counted(static_cast<std::uint64_t>(empty.size()), "file", "files"), list(empty));
        if (!tip.isEmpty())
            tip += QStringLiteral("\n\n");
        tip += tr("No telephone entry in:") + QLatin1Char('\n') + empty.join(QLatin1Char('\n'));
    }
    if (!warned.isEmpty()) {
        text += tr(". Warnings: %1").arg(list(warned));
        tip += (tip.isEmpty() ? QString() : QStringLiteral("\n\n")) + tr("Warnings:") + QLatin1Char('\n')
            + warned.join(QLatin1Char('\n'));
    }
    if (text != m_status->text())
        m_status->setText(text);
    if (tip != m_status->toolTip())
        m_status->setToolTip(tip);
}

std::vector<std::uint32_t> FormatWindow::selectedOrShown() const
{
    const QModelIndexList selected = m_table->selectionModel()->selectedRows();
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
    const QHeaderView* header = m_table->horizontalHeader();
    std::vector<int> columns;
    for (int visual = 0; visual < contacts::kViewColumns; ++visual) {
        const int c = header->logicalIndex(visual);
        if (c >= 0 && !header->isSectionHidden(c))
            columns.push_back(c);
    }
    return columns;
}

std::string FormatWindow::tabText(const std::vector<std::uint32_t>& rows, const std::vector<int>& columns,
    contacts::NumberFormat numberFormat, const std::atomic<bool>* stop, std::atomic<std::size_t>* done) const
{
    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            out.push_back('\t');
        out.append(FormatTableModel::columnTitle(columns[i]));
    }
    out.push_back('\n');
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if ((r & 0xFFF) == 0) {
            if (stop != nullptr && stop->load(std::memory_order_relaxed))
                throw Stopped {};
            if (done != nullptr)
                done->store(r, std::memory_order_relaxed);
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out.push_back('\t');
            appendTabField(out, FormatTableModel::cellText(m_store, &m_files, rows[r], columns[i], numberFormat),
                columns[i] != static_cast<int>(contacts::ViewColumn::Card));
        }
        out.push_back('\n');
    }
    return out;
}

std::string FormatWindow::exportText(
    const std::vector<std::uint32_t>& rows, SaveFormat format, NumberFormat numberFormat) const
{
    std::string out;
    const bool excel = format == SaveFormat::ExcelCsv;
    if (excel)
        out.append(contacts::kUtf8Mark);
    if (format == SaveFormat::Csv || excel)
        out.append(contacts::kCsvHeader);
    const contacts::ContactFormat as = format == SaveFormat::Jsonl ? contacts::ContactFormat::Jsonl
        : format == SaveFormat::Lines                              ? contacts::ContactFormat::Lines
                                                                   : contacts::ContactFormat::Csv;
    for (const std::uint32_t row : rows) {
        const contacts::ContactRow r = m_store.row(row);
        const std::uint32_t file = m_store.file(row);
        contacts::appendRow(out, as, excel, file < m_files.size() ? m_files[file] : std::string(), r, numberFormat);
    }
    return out;
}

void FormatWindow::copyRows()
{
    if (m_search->hasFocus()) {
        m_search->copy();
        return;
    }
    if (m_copyJob)
        return;
    // The rows are put in text by a job, as a save writes them: the store
    // does not change meanwhile.
    m_copyJob = std::make_unique<Job>();
    Job& job = *m_copyJob;
    job.view = selectedOrShown();
    job.storeSize = job.view.size();
    m_copy->setEnabled(false);
    job.start([this, columns = shownColumns(), numberFormat = m_model.numberFormat()](Job& j) {
        j.error.clear();
        j.region = tabText(j.view, columns, numberFormat, &j.stop, &j.rowsDone);
    });
    m_timer->start();
}

void FormatWindow::finishCopy(Job& job)
{
    m_copy->setEnabled(true);
    const QtDesktop::DialogOwner owner(m_desktop, this);
    if (!job.error.empty())
        m_desktop.errorReport("The rows could not be copied: " + job.error);
    else if (!job.stop && !m_desktop.clipboardSetText(job.region))
        m_desktop.errorReport("The clipboard is held by another program: the rows were not copied");
}

void FormatWindow::saveAs()
{
    if (m_saveJob || m_saveRequest)
        return;
    const auto format = static_cast<SaveFormat>(m_saveFormat->currentData().toInt());
    FileDialogRequest request;
    request.title = "Save As";
    switch (format) {
    case SaveFormat::Csv:
    case SaveFormat::ExcelCsv:
        request.filter = "CSV (*.csv)|*.csv|All files|*";
        request.fileName = "numbers.csv";
        break;
    case SaveFormat::Jsonl:
        request.filter = "JSON Lines (*.jsonl)|*.jsonl|All files|*";
        request.fileName = "numbers.jsonl";
        break;
    case SaveFormat::Lines:
        request.filter = "Text (*.txt)|*.txt|All files|*";
        request.fileName = "numbers.txt";
        break;
    }
    const QtDesktop::DialogOwner owner(m_desktop, this);
    const std::string path = m_desktop.saveFileDialog(request);
    if (path.empty())
        return;
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error))
        && !m_desktop.question(overwriteQuestion(path)))
        return;
    m_saveRequest = SaveRequest { path, format };
    m_saveAs->setEnabled(false);
    tick();
}

void FormatWindow::startSave()
{
    const SaveRequest request = *m_saveRequest;
    m_saveRequest.reset();
    // The rows shown are written by a job: the store does not change meanwhile.
    m_saveJob = std::make_unique<Job>();
    Job& job = *m_saveJob;
    job.region = request.path;
    job.view = m_model.view();
    job.start([this, format = request.format, path = request.path, numberFormat = m_model.numberFormat()](Job& j) {
        OutputWriter writer(path);
        std::vector<std::uint32_t> chunk;
        for (std::size_t i = 0; i < j.view.size();) {
            chunk.clear();
            const std::size_t end = std::min(j.view.size(), i + 4096);
            chunk.assign(
                j.view.begin() + static_cast<std::ptrdiff_t>(i), j.view.begin() + static_cast<std::ptrdiff_t>(end));
            std::string text = exportText(chunk, format, numberFormat);
            if (i > 0) {
                // Only the first chunk carries the mark and the header.
                std::size_t skip = 0;
                if (format == SaveFormat::ExcelCsv)
                    skip += contacts::kUtf8Mark.size();
                if (format == SaveFormat::Csv || format == SaveFormat::ExcelCsv)
                    skip += contacts::kCsvHeader.size();
                text.erase(0, skip);
            }
            writer.write(text);
            i = end;
        }
        if (j.view.empty())
            writer.write(exportText({}, format, numberFormat));
        writer.commit();
    });
    m_timer->start();
}

void FormatWindow::freeRows()
{
    // Assigning {} would keep the vectors' room: swapped with empty ones, it goes.
    m_store.clear();
    std::vector<std::string>().swap(m_files);
    std::vector<FileNote>().swap(m_notes);
    m_cards = 0;
    m_viewDirty = false;
    m_shownValid = false;
    m_model.setSource(&m_store, &m_files);
    updateStatus();
}

void FormatWindow::closeEvent(QCloseEvent* event)
{
    stopAll();
    m_readAgainAfterSave = false;
    // The rows go with the window (it reads them again when opened), once a
    // save that writes them is done.
    if (!m_saveJob && !m_saveRequest)
        freeRows();
    storeChoice("Geometry", saveGeometry().toBase64().toStdString());
    storeChoice("Columns", m_table->horizontalHeader()->saveState().toBase64().toStdString());
    event->accept();
}

void FormatWindow::dragEnterEvent(QDragEnterEvent* event)
{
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
    if (watched == m_table && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copyRows();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qv
