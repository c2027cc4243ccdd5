#include "window/FormatWindow.h"

#include "contacts/PhoneNormaliser.h"
#include "export/ExportPrompts.h"
#include "foundation/Failure.h"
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
#include <QMenu>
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
#include <filesystem>
#include <system_error>

namespace qv {

using contacts::NumberFormat;
using contacts::NumberKind;

namespace {

constexpr const char* kTitle = "Format Phone Numbers";
constexpr const char* kEmptyListMessage
    = "The main window's input list is empty: add files to it first (or drop files here), then press Read Again.";
constexpr int kTickMs = 50;

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::uint32_t kindBit(NumberKind kind)
{
    return std::uint32_t { 1 } << static_cast<unsigned>(kind);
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
    m_model.setCells(
        [this](std::uint32_t row, int column, NumberFormat format) { return m_session.cellText(row, column, format); });
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &FormatWindow::tick);
    buildControls();
    restoreChoices();
    refresh();
}

FormatWindow::~FormatWindow()
{
    m_timer->stop();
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
    // The review's commands beside Read Again, where the progress bar gives room.
    m_chooseCountry = new QPushButton(tr("Country for &these cards..."), this);
    named(m_chooseCountry, "ChooseCountry", tr("Country for these cards"));
    m_writeCards = new QPushButton(tr("&Write Fixed Cards..."), this);
    named(m_writeCards, "WriteFixedCards", tr("Write Fixed Cards"));
    top->addWidget(m_readAgain);
    top->addWidget(m_stop);
    top->addWidget(m_progress, 1);
    top->addWidget(m_chooseCountry);
    top->addWidget(m_writeCards);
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

    // The review of the rewrite: what writing the fixed cards does with each row.
    auto* review = new QHBoxLayout;
    m_perCard = new QCheckBox(tr("&Use each card's country"), this);
    named(m_perCard, "PerCard", tr("Use each card's country"));
    m_perCard->setChecked(true);
    m_perCard->setToolTip(tr("Numbers written without a country code are read in the country of the card's address "
                             "or of its other numbers, as the fixed cards are written; off, in the region chosen"));
    auto* changesLabel = new QLabel(tr("C&hanges:"), this);
    m_changes = new QComboBox(this);
    named(m_changes, "Changes", tr("Changes shown"));
    changesLabel->setBuddy(m_changes);
    m_changes->addItem(tr("All"), static_cast<int>(contacts::ChangesFilter::All));
    m_changes->addItem(tr("Will change"), static_cast<int>(contacts::ChangesFilter::WillChange));
    m_changes->addItem(tr("Left as written"), static_cast<int>(contacts::ChangesFilter::LeftAsWritten));
    m_changes->addItem(tr("Already international"), static_cast<int>(contacts::ChangesFilter::AlreadyInternational));
    m_shared = new QCheckBox(tr("Numbers s&hared by several cards"), this);
    named(m_shared, "Shared", tr("Numbers shared by several cards"));
    review->addWidget(m_perCard);
    review->addWidget(changesLabel);
    review->addWidget(m_changes);
    review->addWidget(m_shared);
    review->addStretch(1);
    layout->addLayout(review);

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
    header->resizeSection(static_cast<int>(contacts::ViewColumn::New), 170);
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
    m_saveFormat->addItem(tr("Changes (CSV)"), static_cast<int>(SaveFormat::Changes));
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
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_session.writingCards())
            m_session.stopWriting();
        stopReading();
    });
    connect(m_saveAs, &QPushButton::clicked, this, &FormatWindow::saveAs);
    connect(m_copy, &QPushButton::clicked, this, &FormatWindow::copyRows);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_search, &QLineEdit::textChanged, this, &FormatWindow::filterChanged);
    connect(m_validOnly, &QCheckBox::toggled, this, [this](bool on) {
        storeChoice("ValidOnly", on ? "1" : "0");
        filterChanged();
    });
    connect(m_onePerNumber, &QCheckBox::toggled, this, [this](bool on) {
        storeChoice("OnePerNumber", on ? "1" : "0");
        filterChanged();
    });
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int index) {
        storeChoice("Kind", std::to_string(index));
        filterChanged();
    });
    connect(m_changes, &QComboBox::currentIndexChanged, this, [this](int) { filterChanged(); });
    connect(m_shared, &QCheckBox::toggled, this, [this](bool) { filterChanged(); });
    connect(m_perCard, &QCheckBox::toggled, this, [this](bool on) {
        storeChoice("PerCard", on ? "1" : "0");
        m_session.setPerCard(on);
        refresh();
    });
    connect(m_chooseCountry, &QPushButton::clicked, this, [this] { chooseCountry(); });
    connect(m_writeCards, &QPushButton::clicked, this, [this] { writeFixedCards(); });
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, &FormatWindow::showColumnMenu);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QTableView::customContextMenuRequested, this, &FormatWindow::showRowMenu);
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
        m_session.setSort({ section, order == Qt::DescendingOrder });
        refresh();
    });
    connect(m_format, &QComboBox::currentIndexChanged, this, [this](int) {
        const auto format = static_cast<NumberFormat>(m_format->currentData().toInt());
        m_model.setNumberFormat(format);
        storeChoice("Format", std::to_string(static_cast<int>(format)));
        // The search also matches the number as shown.
        filterChanged();
    });
    connect(m_region, &QComboBox::currentIndexChanged, this, [this](int) {
        storeChoice("Region", currentRegion().empty() ? "none" : currentRegion());
        m_session.setRegion(currentRegion());
        refresh();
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
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { writeFixedCards(); });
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
    QSignalBlocker blockers[]
        = { QSignalBlocker(m_region), QSignalBlocker(m_format), QSignalBlocker(m_kind), QSignalBlocker(m_validOnly),
              QSignalBlocker(m_onePerNumber), QSignalBlocker(m_saveFormat), QSignalBlocker(m_perCard) };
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
    m_perCard->setChecked(read("PerCard") != "0");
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
    m_session.setPerCard(m_perCard->isChecked());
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
    f.changes = static_cast<contacts::ChangesFilter>(m_changes->currentData().toInt());
    f.shared = m_shared->isChecked();
    return f;
}

void FormatWindow::filterChanged()
{
    m_session.setFilter(currentFilter());
    refresh();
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
    if (m_storeSeen != m_session.storeGeneration()) {
        m_model.setSource(&m_session.store(), &m_session.files());
        m_storeSeen = m_session.storeGeneration();
    }
    if (m_shownSeen != m_session.shownGeneration()) {
        m_model.setView(m_session.shown());
        m_shownSeen = m_session.shownGeneration();
    }
    if (m_session.inputsEmpty()) {
        m_message->setText(tr(kEmptyListMessage));
        m_message->show();
    } else {
        m_message->hide();
    }
    m_stop->setEnabled(m_session.reading() || m_session.writingCards());
    m_writeCards->setEnabled(!m_session.writingCards());
    m_saveAs->setEnabled(!m_session.saving());
    m_copy->setEnabled(!m_session.copying());
    updateProgress();
    updateStatus();
    if (!m_session.running())
        m_timer->stop();
    else if (!m_timer->isActive())
        m_timer->start();
    showOutcomes();
}

void FormatWindow::showOutcomes()
{
    const std::vector<FormatSession::Outcome> outcomes = m_session.takeOutcomes();
    if (outcomes.empty())
        return;
    const QtDesktop::DialogOwner owner(m_desktop, this);
    for (const FormatSession::Outcome& o : outcomes) {
        if (o.kind == FormatSession::Outcome::Kind::Saved) {
            if (!o.error.empty())
                m_desktop.errorReport("The rows could not be saved to " + o.path + ": " + o.error);
        } else if (o.kind == FormatSession::Outcome::Kind::Written) {
            const rewrite::FixedCardsSummary& w = o.written;
            m_written = o.error.empty()
                ? tr("Fixed cards: %1 written, %2 changed, %3 left as written")
                      .arg(counted(w.filesWritten, "file", "files"), counted(w.numbersChanged, "number", "numbers"))
                      .arg(w.leftAsWritten)
                : tr("The fixed cards could not be written: %1").arg(fromUtf8(o.error));
            if (w.stopped)
                m_written += tr(" (stopped)");
            if (!w.refused.empty()) {
                QStringList names;
                for (const auto& refused : w.refused)
                    names << fromUtf8(refused.path) + QStringLiteral(" (") + fromUtf8(refused.why) + QLatin1Char(')');
                m_written += tr("; not written: %1").arg(names.join(QStringLiteral(", ")));
            }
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
    if (const auto read = m_session.readingProgress()) {
        m_progress->setRange(0, 1000);
        m_progress->setValue(read->bytesTotal == 0 ? 0 : static_cast<int>(read->bytes * 1000 / read->bytesTotal));
        m_progress->setFormat(tr("%1 of %2 files, %3 of %4 MB")
                                  .arg(read->files)
                                  .arg(read->filesTotal)
                                  .arg(static_cast<double>(read->bytes) / 1e6, 0, 'f', 1)
                                  .arg(static_cast<double>(read->bytesTotal) / 1e6, 0, 'f', 1));
    } else if (m_session.writingCards()) {
        const auto [done, total] = m_session.writeProgress();
        m_progress->setRange(0, 1000);
        m_progress->setValue(total == 0 ? 0 : static_cast<int>(done * 1000 / total));
        m_progress->setFormat(tr("Writing fixed cards: %1 of %2").arg(done).arg(counted(total, "file", "files")));
    } else if (m_session.copying()) {
        const auto [done, total] = m_session.copyProgress();
        m_progress->setRange(0, 1000);
        m_progress->setValue(total == 0 ? 0 : static_cast<int>(done * 1000 / total));
        m_progress->setFormat(tr("Copying: %1 of %2").arg(done).arg(counted(total, "row", "rows")));
    } else if (m_session.working()) {
        // A long sort, or numbers read again, shows that it runs.
        m_progress->setRange(0, 0);
    } else {
        m_progress->setRange(0, 1000);
        m_progress->setValue(0);
        m_progress->setFormat(QString());
    }
}

QString FormatWindow::statusText() const
{
    return m_status->text();
}

void FormatWindow::updateStatus()
{
    QString text
        = tr("Showing %1 of %2; %3")
              .arg(m_model.rowCount())
              .arg(counted(m_session.store().size(), "row", "rows"), counted(m_session.cards(), "card", "cards"));
    if (const auto& stopped = m_session.stopped()) {
        text += tr(". Stopped: %1 of %2 files, %3 MB of %4 MB read")
                    .arg(stopped->files)
                    .arg(stopped->filesTotal)
                    .arg(megabytes(stopped->bytes, stopped->bytesTotal),
                        megabytes(stopped->bytesTotal, stopped->bytesTotal));
    } else {
        text += tr(" in %1 read").arg(counted(m_session.filesRead(), "file", "files"));
    }
    if (m_session.reading())
        text += tr(" (reading)");
    else if (m_session.reviewing())
        text += tr(" (deciding the numbers)");
    if (!m_written.isEmpty())
        text += QStringLiteral(". ") + m_written;
    if (!m_session.problem().empty())
        text += QStringLiteral(". ") + fromUtf8(m_session.problem());
    QStringList unread;
    QStringList empty;
    QStringList warned;
    for (const FormatSession::FileNote& n : m_session.notes()) {
        if (n.warning)
            warned << fromUtf8(n.path) + QStringLiteral(" (") + fromUtf8(n.what) + QLatin1Char(')');
        else if (n.what == FormatSession::kNoTelephoneEntry)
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
    if (text != m_status->text()) {
        m_status->setText(text);
        // A label named for what it holds tells its text as its description.
        m_status->setAccessibleDescription(text);
    }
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

void FormatWindow::copyRows()
{
    if (m_search->hasFocus()) {
        m_search->copy();
        return;
    }
    if (m_session.copy(selectedOrShown(), shownColumns()))
        refresh();
}

void FormatWindow::saveAs()
{
    if (m_session.saving())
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
    case SaveFormat::Changes:
        request.filter = "CSV (*.csv)|*.csv|All files|*";
        request.fileName = "changes.csv";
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
    m_session.save(path, format);
    refresh();
}

void FormatWindow::chooseCountry()
{
    const std::vector<std::uint32_t> rows = selectedOrShown();
    if (m_table->selectionModel()->selectedRows().isEmpty() || rows.empty()) {
        const QtDesktop::DialogOwner owner(m_desktop, this);
        m_desktop.information("Select the rows of the cards whose country you choose first.");
        return;
    }
    // The regions as the Region chooser names them, and "none" to take a choice back.
    const std::string none = tr("None: decided from each card").toStdString();
    std::vector<std::string> items { none };
    std::vector<std::string> codes { std::string() };
    for (int i = 1; i < m_region->count(); ++i) {
        items.push_back(m_region->itemText(i).toStdString());
        codes.push_back(m_region->itemData(i).toString().toStdString());
    }
    const std::string chosen = m_session.chosenRegion(rows.front());
    const auto current = std::find(codes.begin(), codes.end(), chosen.empty() ? currentRegion() : chosen);
    const QtDesktop::DialogOwner owner(m_desktop, this);
    const std::string answer = m_desktop.chooseItem("Country for These Cards",
        "&Country of the cards of the " + std::to_string(rows.size()) + (rows.size() == 1 ? " row" : " rows")
            + " selected:",
        items, current == codes.end() ? none : items[static_cast<std::size_t>(current - codes.begin())]);
    if (answer.empty())
        return;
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
    if (!choice.intoFolder) {
        const std::size_t files = m_session.filesToChange();
        const QtDesktop::DialogOwner owner(m_desktop, this);
        if (files == 0) {
            m_desktop.information("No file holds a number that will change: nothing to replace.");
            return;
        }
        if (!m_desktop.question("Replace " + std::to_string(files) + (files == 1 ? " file" : " files")
                + " with the fixed cards, keeping each original as FILE.orig?"))
            return;
    }
    m_written.clear();
    m_session.setRewriteFormat(choice.format, choice.reformat);
    m_session.writeFixedCards({ choice.format, choice.reformat, choice.intoFolder, choice.folder });
    refresh();
}

void FormatWindow::showColumnMenu(const QPoint& at)
{
    QHeaderView* header = m_table->horizontalHeader();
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
    menu.exec(m_table->viewport()->mapToGlobal(at));
}

void FormatWindow::closeEvent(QCloseEvent* event)
{
    // The rows go with the window (it reads them again when opened), once a
    // save that writes them is done.
    m_session.close();
    storeChoice("Geometry", saveGeometry().toBase64().toStdString());
    storeChoice("Columns", m_table->horizontalHeader()->saveState().toBase64().toStdString());
    refresh();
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
