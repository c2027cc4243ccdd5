/*
 * Runs the main window's load step as numbered statements under one ErrorTrap. Each statement is
 * wrapped in trap.run, so a failure is reported with its number and the next statement still runs.
 * Results that later statements depend on are kept in locals and checked afterwards.
 */
#include "commands/StartUp.h"

#include "commands/StoredNumbers.h"
#include "foundation/Addresses.h"
#include "foundation/ErrorTrap.h"
#include "foundation/PathExists.h"
#include "input/SampleFiles.h"

namespace qv {

namespace {
// Width given to the first column of both lists.
constexpr int kColumnWidthTwips = 7000;
constexpr int kHomePageDraw = 7;
} // namespace

void RandomHomePageVisit(Desktop& desktop)
{
    if (desktop.drawPercent() == kHomePageDraw)
        desktop.openUrl(std::string(kHomePageUrl));
}

void Form_Load(StartUpWindow& window, Desktop& desktop, Settings& settings, const std::string& programFolder)
{
    ErrorTrap trap(desktop, kFormLoadLocation);
    trap.run(100, [&] { window.ApplySkin(); });

    // programFolder has no trailing separator, and the file name begins with one.
    const std::string handPointer = programFolder + kHandPointerFile;
    bool handExists = false;
    // The image is loaded only when the file exists; if the check itself fails, handExists stays
    // false.
    trap.run(104, [&] { handExists = PathExists(handPointer); });
    if (handExists)
        trap.run(106, [&] { window.loadHandPointerImage(handPointer); });

    trap.run(108, [&] { RandomHomePageVisit(desktop); });
    // A "Snapshot" that cannot be read is not taken for an empty one: that
    // would overwrite a recorded list with whatever the folder now holds.
    bool snapshotEmpty = false;
    if (trap.run(108, [&] { snapshotEmpty = settings.read("Snapshot", "").empty(); }) && snapshotEmpty)
        trap.run(108, [&] { RecordSampleList(settings, programFolder, &desktop); });

    trap.run(114, [&] {
        // A stored "2" reads as 2 and is written back as "3".
        const double loads = numberFromText(settings.read("Loads", "0"));
        settings.write("Loads", decimalText(loads + 1));
    });

    trap.run(126, [&] { window.SetApplicationTitle(); });
    trap.run(128, [&] { window.listView1().addColumn(" VCF File(s)", 0); });
    trap.run(130, [&] { window.setFirstColumnWidthTwips(window.listView1(), kColumnWidthTwips); });
    trap.run(132, [&] { window.listView2().addColumn("Results", 0); });
    trap.run(134, [&] { window.setFirstColumnWidthTwips(window.listView2(), kColumnWidthTwips); });

    // A counter that cannot be read leaves firstStart set: after its report the
    // next statement, the first-start defaults, runs.
    bool firstStart = true;
    trap.run(136, [&] { firstStart = numberFromText(settings.read("Loads", "0")) == 1; });
    OptionBoxes& boxes = window.optionBoxes();
    if (firstStart) {
        trap.run(138, [&] { boxes.setState(5, OptionBoxes::Ticked); });
        trap.run(140, [&] { boxes.setState(6, OptionBoxes::Ticked); });
        // On the first start the stored box states are not read.
        return;
    }
    trap.mark(142);
    for (int i = 0; i < OptionBoxes::kCount; ++i) {
        // Each box is its own trapped statement, so one bad state does not stop the rest; " 1.6"
        // reads as 1.6 and rounds to 2.
        trap.run(144, [&] {
            const std::string stored = settings.read(phoneLengthKey(i));
            boxes.setState(i, roundToWhole(leadingNumericValue(stored)));
        });
        trap.mark(146);
    }
}

} // namespace qv
