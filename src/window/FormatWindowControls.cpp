/*
 * Builds every control of the Format window in one pass and returns their pointers in a
 * FormatWindowControls, leaving all signal connections to the caller. The window gets one vertical
 * layout of rows: the read and command buttons with the progress bar, the region and number format
 * choices, the filters, the choices about rewriting cards, a hidden message, the table over the
 * given model, the status line, and the save and copy buttons. Every widget is a child of the
 * window, so Qt deletes them with it. Each combo box keeps its meaning in item data (a region
 * code, a format, a kind mask, a changes filter, a save format), not in its translated texts.
 */
#include "window/FormatWindowControls.h"

#include "contacts/ContactView.h"
#include "contacts/PhoneNormaliser.h"
#include "contacts/ViewText.h"
#include "window/FormatTableModel.h"
#include "window/Utf8Text.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

namespace qv {

using contacts::NumberFormat;
using contacts::NumberKind;
using contacts::SaveFormat;

namespace {

QString tr(const char* text)
{
    // Texts are translated under the context qv::FormatWindow even though this is a free function,
    // so they share the window's translation context rather than one of their own.
    return QCoreApplication::translate("qv::FormatWindow", text);
}

std::uint32_t kindBit(NumberKind kind)
{
    // One bit per kind, at the position of the enum value: a kind whose value is 3 gives 1 << 3 =
    // 8. The Kind box's masks are ORs of these bits, so this holds only for kinds below 32.
    return std::uint32_t { 1 } << static_cast<unsigned>(kind);
}

void named(QWidget* w, const char* name, const QString& accessible)
{
    // The objectName is taken as Latin-1, so names must be plain identifiers; the accessible name
    // is set separately because it often says more than the visible text.
    w->setObjectName(QString::fromLatin1(name));
    w->setAccessibleName(accessible);
}

// Every region the phone-number rules know, by the country's name, after "None".
void addRegions(QComboBox& box)
{
    // The first entry's data is an empty QString, which stands for no region; it stays first
    // because the sort below covers only the entries built after it.
    box.addItem(tr("None: only numbers written with +"), QString());
    std::vector<std::pair<QString, QString>> regions;
    for (const std::string& code : contacts::PhoneNormaliser::regions()) {
        const QString id = QString::fromStdString(code);
        const QLocale::Territory t = QLocale::codeToTerritory(id);
        // When Qt maps the code to no territory, the code also stands in for the name, so the
        // entry reads as the code followed by the code in brackets.
        const QString name = t == QLocale::AnyTerritory ? id : QLocale::territoryToString(t);
        regions.emplace_back(name + QStringLiteral(" (") + id + QLatin1Char(')'), id);
    }
    // Sorted by the shown text with the locale's collation, so the order follows the user's
    // language, not the codes; each entry's data still holds its code.
    std::sort(regions.begin(), regions.end(),
        [](const auto& a, const auto& b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
    for (const auto& [text, code] : regions)
        box.addItem(text, code);
}

// The table: whole rows selected, columns movable and sortable, and default
// widths that show the longest kind and every title whole.
void setUpTable(QTableView& table)
{
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setWordWrap(false);
    // Tab and Shift+Tab go on to the other controls; the arrow keys move
    // within the table.
    table.setTabKeyNavigation(false);
    table.verticalHeader()->hide();
    // Rows of one height, so the view never measures rows off screen.
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font height plus 6 pixels: a font 16 pixels high gives rows of 22 pixels.
    table.verticalHeader()->setDefaultSectionSize(table.fontMetrics().height() + 6);
    QHeaderView* header = table.horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 shows no sort arrow at first, so the rows start in the model's order until a
    // header is clicked.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Columns 0 and 1 and the New column start at fixed widths; fit below then widens the Kind and
    // Written columns.
    header->resizeSection(0, 180);
    header->resizeSection(1, 170);
    header->resizeSection(static_cast<int>(contacts::ViewColumn::New), 170);
    // The longest kind and the longest title show whole; a header's text
    // leaves room for the sort arrow.
    const QFontMetrics cells = table.fontMetrics();
    const QFontMetrics titles = header->fontMetrics();
    // Cell text needs the focus frame margin on both sides plus 12 pixels; a title needs the
    // header margin on both sides, the sort arrow's size and 8 more pixels.
    const int cellMargin = 2 * table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
    const int titleMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin)
        + header->style()->pixelMetric(QStyle::PM_HeaderMarkSize) + 8;
    // fit takes the largest of the section's current width, its title's width and the sample
    // text's width, so a width set earlier is only ever widened, never narrowed.
    const auto fit = [&](contacts::ViewColumn column, const QString& text) {
        const int c = static_cast<int>(column);
        const int title = titles.horizontalAdvance(QString::fromLatin1(FormatTableModel::columnTitle(c))) + titleMargin;
        header->resizeSection(
            c, std::max({ header->sectionSize(c), title, cells.horizontalAdvance(text) + cellMargin }));
    };
    fit(contacts::ViewColumn::Kind, fromUtf8(contacts::kindLabel(NumberKind::FixedLineOrMobile)));
    // Written is fitted to its title: the empty sample contributes only the cell margin.
    fit(contacts::ViewColumn::Written, QString());
    // Right-clicks on the header and on the table emit customContextMenuRequested instead of
    // showing a built-in menu; nothing in this file connects those signals.
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    table.setContextMenuPolicy(Qt::CustomContextMenu);
}

} // namespace

FormatWindowControls buildFormatWindowControls(QWidget& window, QAbstractItemModel& model)
{
    // Returned by value as a set of raw pointers; ownership of the widgets stays with the window's
    // object tree.
    FormatWindowControls c;
    auto* layout = new QVBoxLayout(&window);

    auto* top = new QHBoxLayout;
    c.readAgain = new QPushButton(tr("&Read Again"), &window);
    named(c.readAgain, "ReadAgain", tr("Read Again"));
    c.stop = new QPushButton(tr("S&top"), &window);
    named(c.stop, "Stop", tr("Stop reading"));
    // Stop starts disabled because no reading is running yet.
    c.stop->setEnabled(false);
    c.progress = new QProgressBar(&window);
    named(c.progress, "Progress", tr("Reading progress"));
    // A range of 0 to 1000 lets the bar move in steps of a tenth of a percent; the empty format
    // shows no text on the bar until another format is set.
    c.progress->setRange(0, 1000);
    c.progress->setValue(0);
    c.progress->setTextVisible(true);
    c.progress->setFormat(QString());
    // The review's commands beside Read Again, where the progress bar gives room.
    c.chooseCountry = new QPushButton(tr("Country for &these cards..."), &window);
    named(c.chooseCountry, "ChooseCountry", tr("Country for these cards"));
    c.writeCards = new QPushButton(tr("&Write Fixed Cards..."), &window);
    named(c.writeCards, "WriteFixedCards", tr("Write Fixed Cards"));
    top->addWidget(c.readAgain);
    top->addWidget(c.stop);
    // Only the progress bar has stretch, so the buttons keep their natural size and the bar fills
    // the room between them.
    top->addWidget(c.progress, 1);
    top->addWidget(c.chooseCountry);
    top->addWidget(c.writeCards);
    layout->addLayout(top);

    auto* choices = new QHBoxLayout;
    auto* regionLabel = new QLabel(tr("Re&gion:"), &window);
    c.region = new QComboBox(&window);
    named(c.region, "Region", tr("Region of numbers written without a country code"));
    // The buddy makes the label's mnemonic (Alt+G) move focus to the box.
    regionLabel->setBuddy(c.region);
    addRegions(*c.region);
    auto* formatLabel = new QLabel(tr("&Format:"), &window);
    c.format = new QComboBox(&window);
    named(c.format, "Format", tr("Number format"));
    formatLabel->setBuddy(c.format);
    // Each item's data is the NumberFormat cast to int; the texts show the same sample number in
    // each form.
    c.format->addItem(tr("E.164 (+4930123456)"), static_cast<int>(NumberFormat::E164));
    c.format->addItem(tr("International (+49 30 123456)"), static_cast<int>(NumberFormat::International));
    c.format->addItem(tr("National (030 123456)"), static_cast<int>(NumberFormat::National));
    c.format->addItem(tr("Link (tel:+49-30-123456)"), static_cast<int>(NumberFormat::Rfc3966));
    c.format->addItem(tr("Digits (4930123456)"), static_cast<int>(NumberFormat::Digits));
    // Index 1, International, is the starting choice.
    c.format->setCurrentIndex(1);
    choices->addWidget(regionLabel);
    choices->addWidget(c.region, 1);
    choices->addWidget(formatLabel);
    choices->addWidget(c.format, 1);
    layout->addLayout(choices);

    auto* filters = new QHBoxLayout;
    c.search = new QLineEdit(&window);
    named(c.search, "Search", tr("Search names, labels and numbers"));
    c.search->setPlaceholderText(tr("Search names, labels and numbers (Ctrl+F)"));
    c.search->setClearButtonEnabled(true);
    c.validOnly = new QCheckBox(tr("&Valid numbers only"), &window);
    named(c.validOnly, "ValidOnly", tr("Valid numbers only"));
    c.kind = new QComboBox(&window);
    named(c.kind, "Kind", tr("Kinds of number shown"));
    // All kinds is the mask with every kind's bit set: with four kinds it is (1 << 4) - 1 = 15,
    // bits 0 to 3. The next entry ORs the bits of the two mobile kinds.
    c.kind->addItem(tr("All kinds"), QVariant::fromValue((1U << contacts::kNumberKindCount) - 1));
    c.kind->addItem(tr("Mobile, or fixed line or mobile"),
        QVariant::fromValue(kindBit(NumberKind::Mobile) | kindBit(NumberKind::FixedLineOrMobile)));
    // Then one entry per kind, in enum order, each holding a single bit.
    for (int k = 0; k < contacts::kNumberKindCount; ++k) {
        const auto kind = static_cast<NumberKind>(k);
        c.kind->addItem(fromUtf8(contacts::kindLabel(kind)), QVariant::fromValue(kindBit(kind)));
    }
    c.onePerNumber = new QCheckBox(tr("&One row per number"), &window);
    named(c.onePerNumber, "OnePerNumber", tr("One row per number"));
    filters->addWidget(c.search, 2);
    filters->addWidget(c.validOnly);
    filters->addWidget(c.kind, 1);
    filters->addWidget(c.onePerNumber);
    layout->addLayout(filters);

    // The review of the rewrite: what writing the fixed cards does with each row.
    auto* review = new QHBoxLayout;
    c.perCard = new QCheckBox(tr("&Use each card's country"), &window);
    named(c.perCard, "PerCard", tr("Use each card's country"));
    // Checked at the start, so by default a card's own country decides its numbers.
    c.perCard->setChecked(true);
    c.perCard->setToolTip(tr("Numbers written without a country code are read in the country of the card's address "
                             "or of its other numbers, as the fixed cards are written; off, in the region chosen"));
    auto* changesLabel = new QLabel(tr("C&hanges:"), &window);
    c.changes = new QComboBox(&window);
    named(c.changes, "Changes", tr("Changes shown"));
    changesLabel->setBuddy(c.changes);
    // The entries hold ChangesFilter values; All comes first and is therefore the starting choice.
    c.changes->addItem(tr("All"), static_cast<int>(contacts::ChangesFilter::All));
    c.changes->addItem(tr("Will change"), static_cast<int>(contacts::ChangesFilter::WillChange));
    c.changes->addItem(tr("Left as written"), static_cast<int>(contacts::ChangesFilter::LeftAsWritten));
    c.changes->addItem(tr("Already international"), static_cast<int>(contacts::ChangesFilter::AlreadyInternational));
    c.shared = new QCheckBox(tr("Numbers s&hared by several cards"), &window);
    named(c.shared, "Shared", tr("Numbers shared by several cards"));
    review->addWidget(c.perCard);
    review->addWidget(changesLabel);
    review->addWidget(c.changes);
    review->addWidget(c.shared);
    review->addStretch(1);
    layout->addLayout(review);

    c.message = new QLabel(&window);
    named(c.message, "Message", tr("Message"));
    c.message->setWordWrap(true);
    // Hidden, the message label takes no room until it is shown.
    c.message->hide();
    layout->addWidget(c.message);

    c.table = new QTableView(&window);
    named(c.table, "Table", tr("Telephone entries"));
    // The model is set before setUpTable because the header's sections exist only once the model
    // gives its column count; resizing a section that does not exist has no effect.
    c.table->setModel(&model);
    setUpTable(*c.table);
    // Stretch 1 gives the table all the height the other rows leave.
    layout->addWidget(c.table, 1);

    c.status = new QLabel(&window);
    named(c.status, "Status", tr("Rows shown, cards and files read, files not read"));
    c.status->setWordWrap(true);
    // The status text can be selected with the mouse, so its counts can be copied from it.
    c.status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(c.status);

    auto* bottom = new QHBoxLayout;
    auto* saveLabel = new QLabel(tr("Save &as:"), &window);
    c.saveFormat = new QComboBox(&window);
    named(c.saveFormat, "SaveFormat", tr("Save format"));
    saveLabel->setBuddy(c.saveFormat);
    // Each save item holds a SaveFormat value cast to int; CSV comes first and is the starting
    // choice.
    c.saveFormat->addItem(tr("CSV"), static_cast<int>(SaveFormat::Csv));
    c.saveFormat->addItem(tr("CSV for spreadsheets"), static_cast<int>(SaveFormat::ExcelCsv));
    c.saveFormat->addItem(tr("JSON Lines"), static_cast<int>(SaveFormat::Jsonl));
    c.saveFormat->addItem(tr("One number per line"), static_cast<int>(SaveFormat::Lines));
    c.saveFormat->addItem(tr("Changes (CSV)"), static_cast<int>(SaveFormat::Changes));
    c.saveAs = new QPushButton(tr("Save As..."), &window);
    named(c.saveAs, "SaveAs", tr("Save As"));
    c.copy = new QPushButton(tr("Copy"), &window);
    named(c.copy, "Copy", tr("Copy rows"));
    c.close = new QPushButton(tr("Close"), &window);
    named(c.close, "Close", tr("Close"));
    bottom->addWidget(saveLabel);
    bottom->addWidget(c.saveFormat);
    bottom->addWidget(c.saveAs);
    bottom->addStretch(1);
    bottom->addWidget(c.copy);
    bottom->addWidget(c.close);
    layout->addLayout(bottom);
    // Names for assistive technology where a control has none of its own: the
    // search's clear button is Qt's, and on Linux a combo box is named by its
    // label alone (the name on the bus is the entry it shows).
    for (QAbstractButton* clear : c.search->findChildren<QAbstractButton*>())
        clear->setAccessibleName(tr("Clear search"));
    auto* kindLabel = new QLabel(tr("&Kind:"), &window);
    kindLabel->setBuddy(c.kind);
    // The Kind label is made last and inserted at the index the Kind box holds, which moves the
    // box one place right, so the label sits just before it.
    filters->insertWidget(filters->indexOf(c.kind), kindLabel);
    return c;
}

} // namespace qv
