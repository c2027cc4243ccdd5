#include "window/Form1.h"

#include "commands/ApplicationTitle.h"
#include "commands/FormatWindowCommand.h"
#include "export/ExportCommands.h"
#include "extract/ExtractionRun.h"
#include "extract/ResultsOperations.h"
#include "foundation/ErrorTrap.h"
#include "foundation/Failure.h"
#include "foundation/SessionSettings.h"
#include "input/DropCommand.h"
#include "input/DroppedPaths.h"
#include "input/FolderScanCommand.h"
#include "input/InputListCommands.h"
#include "input/SampleFiles.h"
#include "window/Appearance.h"
#include "window/FormatWindow.h"
#include "window/PointerImage.h"
#include "window/QtDesktop.h"
#include "window/ReorderableListView.h"
#include "window/ReportListView.h"
#include "window/StyleSheetCheck.h"
#include "window/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <cstdlib>

namespace qv {

namespace {

// Runs a command that may yield to the event loop. When the window is closed
// meanwhile, the command has unwound through its normal paths by the time it
// gets here, and the program ends once control is back in the event loop.
template <class Command> void runUntilClosed(Command&& command)
{
    try {
        command();
    } catch (const WindowClosing&) {
    }
}

// The window's client area and every control's place, in twips.
constexpr int kClientWidthTwips = 8040;
constexpr int kClientHeightTwips = 10335;

// The buttons: objectName "PushButton<number>", caption, place in twips, and
// the handler of their click (what each handler runs: see "every control and
// its command" below).
struct ButtonControl {
    int number;
    const char* caption;
    int left, top, width, height;
    void (Form1::*click)();
};

// clang-format off
constexpr ButtonControl kButtons[] = {
    { 1,  "Add VCF File(s)",                120,  2750, 3840, 405, &Form1::PushButton1_Click },
    { 4,  "Add All VCF File(s) In Folder",  4080, 2750, 3840, 405, &Form1::PushButton4_Click },
    { 3,  "Clear List",                     120,  3260, 3840, 405, &Form1::PushButton3_Click },
    { 11, "Load Sample/Example Files",      4080, 3260, 3840, 405, &Form1::PushButton11_Click },
    { 7,  "Start Extracting Phone Numbers", 120,  5660, 7800, 405, &Form1::PushButton7_Click },
    { 6,  "Save Results As Text File",      120,  8810, 3840, 405, &Form1::PushButton6_Click },
    { 2,  "Save As Comma Delimited",        4080, 8810, 3840, 405, &Form1::PushButton2_Click },
    { 8,  "Copy Results To Clipboard",      120,  9320, 3840, 405, &Form1::PushButton8_Click },
    { 9,  "Clear List",                     4080, 9320, 3840, 405, &Form1::PushButton9_Click },
    { 12, "Remove Duplicates From Results", 120,  9830, 3840, 405, &Form1::PushButton12_Click },
    { 10, "Format Phone Number Results",    4080, 9830, 3840, 405, &Form1::PushButton10_Click },
};
// clang-format on

constexpr const char* kListView1Hint
    = "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to reveal full "
      "names.";
constexpr const char* kListView2Hint
    = "Double-click item to remove it. Move | line to right and out of window to reveal full names.";
constexpr const char* kNameOptionCaption = "Include name along with phone number";

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

// Qt's check states in the stored numbering: 0 unticked, 1 ticked, 2 greyed.
int storedState(Qt::CheckState state)
{
    switch (state) {
    case Qt::Unchecked:
        return OptionBoxes::Unticked;
    case Qt::Checked:
        return OptionBoxes::Ticked;
    case Qt::PartiallyChecked:
        return OptionBoxes::Greyed;
    }
    return OptionBoxes::Unticked;
}

QString qs(const char* text)
{
    return QString::fromUtf8(text);
}

// Runs a handler that has no report of its own; a failure changes nothing.
template <class Command> void quietly(Command&& command)
{
    try {
        std::forward<Command>(command)();
    } catch (const std::exception&) {
    }
}

} // namespace

// ---- every control and its command ---------------------------------------------
//
// What happens when a control is used, one line each: the handler named after
// the control and its event, and the command it runs. The commands live in
// their subsystems under the same names: input/ (the input list), extract/
// (the extraction run and the results list), export/ (saves and the clipboard)
// and commands/ (start-up, pointer feedback, moving entries, the companion
// page). The buttons' captions are in kButtons above. A click on a box of
// Check1 runs Check1_Click under a trap (onCheckStateChanged). The removal
// handlers of the lists have no report of their own: a failed removal changes
// nothing, so quietly() swallows it. The commands that yield to the event loop
// run under runUntilClosed(): closing the window stops them at their next yield
// and they unwind through their normal paths (main.cpp then ends the program).
//
// clang-format off
void Form1::Form_Load() { qv::Form_Load(*this, m_desktop, m_settings, programFolder()); }
void Form1::PushButton1_Click() { qv::PushButton1_Click(m_desktop, m_inputList, '/', &m_exports->dialogFileName()); }
void Form1::PushButton4_Click() { runUntilClosed([&] { qv::PushButton4_Click(m_desktop, m_settings, m_inputList); }); }
void Form1::PushButton3_Click() { qv::PushButton3_Click(m_desktop, m_inputList); }
void Form1::PushButton11_Click() { runUntilClosed([&] { qv::PushButton11_Click(m_desktop, m_settings, m_inputList, programFolder()); }); }
void Form1::PushButton7_Click() { runUntilClosed([&] { m_run->PushButton7_Click(); }); } // extract/ExtractionRun
void Form1::PushButton6_Click() { runUntilClosed([&] { m_exports->PushButton6_Click(); }); } // export/ExportCommands
void Form1::PushButton2_Click() { runUntilClosed([&] { m_exports->PushButton2_Click(); }); } // export/ExportCommands
void Form1::PushButton8_Click() { runUntilClosed([&] { m_exports->PushButton8_Click(); }); } // export/ExportCommands
void Form1::PushButton9_Click() { qv::PushButton9_Click(m_desktop, m_resultsList); }
void Form1::PushButton12_Click() { runUntilClosed([&] { qv::PushButton12_Click(m_desktop, m_resultsList); }); }
void Form1::PushButton10_Click() { qv::PushButton10_Click(m_desktop, [this] { openFormatWindow(); }); }
void Form1::Check1_Click(int index) { m_settings.write(phoneLengthKey(index), std::to_string(state(index))); }
void Form1::ListView1_KeyDown(int key) { quietly([&] { qv::ListView1_KeyDown(m_desktop, m_inputList, key); }); }
void Form1::ListView1_DblClick() { quietly([&] { qv::ListView1_DblClick(m_desktop, m_inputList); }); }
void Form1::ListView2_DblClick() { quietly([&] { qv::ListView2_DblClick(m_desktop, m_resultsList); }); }
bool Form1::ListView1_OLEDragOver(bool files) { return dragOverAccepts(files); }
void Form1::ListView1_OLEDragDrop(const Paths& paths, bool files) { runUntilClosed([&] { dropPaths(paths, files, m_desktop, m_inputList); }); }
void Form1::ListView1_MouseDown() { m_reorder->ListView1_MouseDown(); }
void Form1::ListView1_MouseUp() { m_reorder->ListView1_MouseUp(); }
void Form1::ListView1_ItemClick() { m_reorder->ListView1_ItemClick(); }
void Form1::ListView1_MouseMove(int x, int y) { m_reorder->ListView1_MouseMove(x, y); }
void Form1::Control_MouseMove(PointerElement over) { pointerMovedOver(m_desktop, over); }
void Form1::closeEvent(QCloseEvent* event) { if (m_formatWindow) m_formatWindow->close(); event->accept(); Q_EMIT closed(); }
// clang-format on

Form1::Form1(Desktop& desktop, Settings& settings, const QString& programFolder, QWidget* parent)
    : QWidget(parent)
    , m_desktop(desktop)
    , m_settings(settings)
    , m_programFolder(programFolder)
    , m_exports(std::make_unique<ExportCommands>(desktop, m_resultsList))
    , m_run(std::make_unique<ExtractionRun>(desktop, m_inputList, m_resultsList, *this))
{
    substituteArial();
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(twipsToPixels(kClientWidthTwips), twipsToPixels(kClientHeightTwips));
    setFont(controlFont());
    buildControls();
    setDesignColours(Qt::white);

    m_reorderList = std::make_unique<ReorderableListView>(*m_listView1, m_inputList);
    m_reorder = std::make_unique<ListReorder>(*m_reorderList, m_desktop, fileBesideProgram(kDragPointerFile));
    connect(m_listView1, &QAbstractItemView::pressed, this, [this](const QModelIndex&) { ListView1_ItemClick(); });
    connect(
        &m_inputList, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
            m_reorder->rowsRemoved(static_cast<std::size_t>(first) + 1, static_cast<std::size_t>(last) + 1);
        });
    connect(&m_inputList, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_reorder->listCleared(); });

    // Inner elements first: each widget belongs to the innermost element.
    for (const auto& [number, button] : m_buttons)
        watchPointer(button, PointerElement::Button);
    for (QCheckBox* check : m_check1)
        watchPointer(check, PointerElement::OptionBox);
    watchPointer(m_listView1, PointerElement::ListView1);
    watchPointer(m_listView2, PointerElement::ListView2);
    watchPointer(m_frame1, PointerElement::Frame);
    watchPointer(m_frame2, PointerElement::Frame);
    watchPointer(this, PointerElement::Background);
}

Form1::~Form1() = default;

void Form1::openFormatWindow()
{
    if (!m_formatWindow) {
        if (m_formatSettings == nullptr) {
            m_sessionSettings = std::make_unique<SessionSettings>();
            m_formatSettings = m_sessionSettings.get();
        }
        m_formatWindow = std::make_unique<FormatWindow>(
            m_desktop, *m_formatSettings,
            [this] {
                std::vector<std::string> paths;
                for (std::size_t i = 1; i <= m_inputList.count(); ++i)
                    paths.push_back(m_inputList.text(i));
                return paths;
            },
            [this](const std::vector<std::string>& paths) { addAsDropped(paths); });
    }
    m_formatWindow->open(this);
}

void Form1::buildControls()
{
    m_listView1 = new ReportListView(this);
    m_listView1->setObjectName(QStringLiteral("ListView1"));
    m_listView1->setGeometry(twipsRect(120, 120, 7800, 2535));
    m_listView1->setAccessibleName(QStringLiteral("Files to read"));
    m_listView1->setToolTip(qs(kListView1Hint));
    m_listView1->setReportModel(&m_inputList);
    m_listView1->installEventFilter(this);
    m_listView1->viewport()->installEventFilter(this);
    m_listView1->viewport()->setAcceptDrops(true);

    m_listView2 = new ReportListView(this);
    m_listView2->setObjectName(QStringLiteral("ListView2"));
    m_listView2->setGeometry(twipsRect(120, 6180, 7800, 2535));
    m_listView2->setAccessibleName(QStringLiteral("Phone numbers found"));
    m_listView2->setToolTip(qs(kListView2Hint));
    m_listView2->setReportModel(&m_resultsList);
    m_listView2->viewport()->installEventFilter(this);

    for (const ButtonControl& place : kButtons) {
        auto* button = new QPushButton(qs(place.caption), this);
        button->setObjectName(QStringLiteral("PushButton%1").arg(place.number));
        button->setGeometry(twipsRect(place.left, place.top, place.width, place.height));
        button->setFont(buttonFont());
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, place.click);
        m_buttons[place.number] = button;
    }
    // Two buttons read "Clear List": their accessible names say which list.
    m_buttons[3]->setAccessibleName(QStringLiteral("Clear List of Files"));
    m_buttons[9]->setAccessibleName(QStringLiteral("Clear List of Results"));

    m_frame1 = new QGroupBox(QStringLiteral("Phone Number Length"), this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setGeometry(twipsRect(120, 3705, 7800, 1020));
    m_frame2 = new QGroupBox(QStringLiteral("Name Option"), this);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    m_frame2->setGeometry(twipsRect(120, 4800, 7800, 735));

    for (int index = 0; index < OptionBoxes::kCount; ++index) {
        QCheckBox* check = nullptr;
        if (index < OptionBoxes::kNameOption) {
            check = new QCheckBox(QString::number(index + 5), m_frame1);
            check->setAccessibleName(QStringLiteral("Length %1").arg(index + 5));
            const int column = index % 8;
            const int top = index < 8 ? 300 : 650;
            check->setGeometry(twipsRect(240 + 860 * column, top, 550, 255));
        } else {
            check = new QCheckBox(qs(kNameOptionCaption), m_frame2);
            check->setGeometry(twipsRect(240, 300, 3795, 255));
        }
        check->setObjectName(QStringLiteral("Check1_%1").arg(index));
        check->setProperty("index", index);
        connect(check, &QCheckBox::stateChanged, this, [this, index](int) { onCheckStateChanged(index); });
        m_check1[static_cast<std::size_t>(index)] = check;
    }

    // Keyboard focus order. The frames take no focus, so they drop out of it.
    std::vector<QWidget*> order = { m_listView1, m_listView2, m_buttons[1], m_buttons[4], m_buttons[3], m_buttons[7],
        m_buttons[6], m_buttons[2], m_buttons[9] };
    for (int index = 0; index <= 10; ++index)
        order.push_back(box(index));
    order.push_back(m_buttons[8]);
    for (int index = 11; index <= 15; ++index)
        order.push_back(box(index));
    order.insert(order.end(), { m_buttons[10], m_buttons[11], m_buttons[12], box(OptionBoxes::kNameOption) });
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

void Form1::setDesignColours(const QColor& colour)
{
    auto paint = [&colour](QWidget* widget) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
        widget->setBackgroundRole(QPalette::Window);
        widget->setAutoFillBackground(true);
    };
    paint(this);
    paint(m_frame1);
    paint(m_frame2);
    for (QCheckBox* check : m_check1)
        paint(check);
}

QCheckBox* Form1::box(int index) const
{
    if (index < 0 || index >= OptionBoxes::kCount)
        throw Failure(Errc::ControlArrayElement, "Control array element '" + std::to_string(index) + "' doesn't exist");
    return m_check1[static_cast<std::size_t>(index)];
}

std::string Form1::programFolder() const
{
    const QByteArray folder = QFile::encodeName(m_programFolder);
    return std::string(folder.constData(), static_cast<std::size_t>(folder.size()));
}

std::string Form1::fileBesideProgram(const char* relative) const
{
    return programFolder() + relative;
}

// ---- load step -------------------------------------------------------------

void Form1::setFirstColumnWidthTwips(ReportList& list, int widthTwips)
{
    dynamic_cast<ReportListModel&>(list).setColumnWidthTwips(1, widthTwips);
}

void Form1::ApplySkin()
{
    const std::string skin = fileBesideProgram(kSkinFile);
    const QString skinPath = QFile::decodeName(QByteArray::fromStdString(skin));
    if (!QFileInfo(skinPath).isFile())
        return; // no skin: the design colours and the platform's own look stay

    setDesignColours(QApplication::palette().color(QPalette::Button));

    QFile file(skinPath);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(
            Errc::PathFileAccess, "The skin file " + skin + " could not be read: " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    const QString styleSheet = QString::fromUtf8(bytes);
    if (!isValidStyleSheet(styleSheet))
        throw Failure(Errc::PathFileAccess, "The skin file " + skin + " is not a valid style sheet");
    setStyleSheet(styleSheet);
}

void Form1::loadHandPointerImage(const std::string& path)
{
    const std::optional<QCursor> hand = loadPointerImage(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!hand)
        throw Failure(Errc::InvalidPicture, "Invalid picture: " + path);
    setProperty(kHandCursorProperty, *hand);
}

void Form1::SetApplicationTitle()
{
    setWindowTitle(qs(kDisplayName));
    setWindowIcon(programIcon());
    // The application's name, not its display name: a display name the
    // platform appends to the title of every window (" — Quorvane"), the error
    // report and the file dialogs included. Message boxes read it through
    // applicationDisplayName(), which falls back to the name.
    QCoreApplication::setApplicationName(applicationTitleFor(qs(kDisplayName)));
}

void Form1::centreOnScreen()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    if (frame.top() < available.top())
        frame.moveTop(available.top());
    move(frame.topLeft());
}

// ---- option boxes ----------------------------------------------------------

bool Form1::ticked(int index) const
{
    return state(index) == Ticked;
}

int Form1::state(int index) const
{
    return storedState(box(index)->checkState());
}

std::string Form1::caption(int index) const
{
    return box(index)->text().toStdString();
}

void Form1::setState(int index, int newState)
{
    QCheckBox* check = box(index);
    if (newState < Unticked || newState > Greyed)
        throw Failure(Errc::InvalidPropertyValue);
    if (state(index) == newState)
        return; // setting the state a box already has stores nothing
    {
        const QSignalBlocker quiet(check);
        if (newState == Greyed)
            check->setTristate(true);
        check->setCheckState(newState == Ticked ? Qt::Checked
                : newState == Greyed            ? Qt::PartiallyChecked
                                                : Qt::Unchecked);
        if (newState != Greyed)
            check->setTristate(false);
    }
    Check1_Click(index);
}

void Form1::onCheckStateChanged(int index)
{
    QCheckBox* check = box(index);
    if (check->checkState() != Qt::PartiallyChecked && check->isTristate())
        check->setTristate(false); // a greyed box leaves the grey state for good once clicked
    // A click has no trap of its own; a store that cannot be written is still
    // reported rather than lost silently.
    ErrorTrap trap(m_desktop, kCheckClickLocation);
    trap.run(100, [&] { Check1_Click(index); });
}

// ---- pointer feedback and moving input entries --------------------------------

void Form1::watchPointer(QWidget* widget, PointerElement element)
{
    // Every widget of an element, its inner parts (a list's viewport, header
    // and scroll bars) included, reports moves as that element.
    QList<QWidget*> parts = widget->findChildren<QWidget*>();
    parts.prepend(widget);
    for (QWidget* part : parts) {
        if (m_pointerElements.count(part))
            continue; // a control inside (a box in a frame) is an element of its own
        m_pointerElements[part] = element;
        part->setMouseTracking(true);
        part->installEventFilter(this);
    }
}

bool Form1::pointerMoved(QObject* watched, QEvent* event)
{
    const auto element = m_pointerElements.find(watched);
    if (element == m_pointerElements.end())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    const auto* move = static_cast<QMouseEvent*>(event);
    const QPoint at = move->position().toPoint();
    // A move that a control did not take travels on to its parent: it belongs
    // to the innermost element only.
    if (widget->childAt(at) != nullptr)
        return false;
    if (watched == m_listView1->viewport()) {
        ListView1_MouseMove(at.x(), at.y());
        // While the button is held the entry moves; the view must not extend
        // its selection or scroll on its own meanwhile.
        return m_reorder->dragMode();
    }
    Control_MouseMove(element->second);
    return false;
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (m_listView2 != nullptr && watched == m_listView2->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        ListView2_DblClick();
        return true;
    }
    if (event->type() == QEvent::MouseMove)
        return pointerMoved(watched, event) || QWidget::eventFilter(watched, event);
    if (watched == m_listView1->viewport() && event->type() == QEvent::MouseButtonPress)
        ListView1_MouseDown();
    else if (watched == m_listView1->viewport() && event->type() == QEvent::MouseButtonRelease)
        ListView1_MouseUp();

    if (watched == m_listView1 && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            ListView1_KeyDown(kDeleteKey);
            return true;
        }
    } else if (watched == m_listView1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        ListView1_DblClick();
        return true;
    } else if (watched == m_listView1->viewport()
        && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        // Files dragged from the desktop: refuse data that holds no file list.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (ListView1_OLEDragOver(drag->mimeData() != nullptr && hasFileList(*drag->mimeData())))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    } else if (watched == m_listView1->viewport() && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QMimeData* dropped = drop->mimeData();
        if (dropped != nullptr)
            ListView1_OLEDragDrop(droppedLocalPaths(*dropped), hasFileList(*dropped));
        drop->acceptProposedAction();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::addAsDropped(const std::vector<std::string>& paths)
{
    ListView1_OLEDragDrop(paths, true);
}

} // namespace qv
