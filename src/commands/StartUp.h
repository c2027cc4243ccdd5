#pragma once

#include "foundation/Desktop.h"
#include "foundation/OptionBoxes.h"
#include "foundation/ReportList.h"
#include "foundation/Settings.h"

#include <string>

namespace qv {

inline constexpr const char* kFormLoadLocation = "in Tellimark2021/08/31.Form1.Form_Load ";

// Files beside the program, relative to the program folder.
inline constexpr const char* kHandPointerFile = "/HAND-M.CUR";

// The pieces of the main window that the load step prepares. The window
// implements it; tests use a stand-in that records the calls.
class StartUpWindow {
public:
    virtual ~StartUpWindow() = default;

    // The preparing operations; each throws Failure when it fails.
    virtual void ApplySkin() = 0;
    // Loads the image at `path` and makes it the window's custom pointer.
    virtual void loadHandPointerImage(const std::string& path) = 0;
    virtual void SetApplicationTitle() = 0;
    virtual void setFirstColumnWidthTwips(ReportList& list, int widthTwips) = 0;

    virtual ReportList& listView1() = 0;
    virtual ReportList& listView2() = 0;
    // Setting a box stores its state when it changes, as a click does.
    virtual OptionBoxes& optionBoxes() = 0;
};

// Opens the maker's home page on one start in a hundred: when the desktop's
// draw gives 7. The page goes to the desktop's default handler, never to a
// shell. Whether a browser then shows it is not this program's business, as
// with any hand-over to the desktop, so nothing is reported either way.
void RandomHomePageVisit(Desktop& desktop);

// The load step of the main window, run once before the window is first shown,
// under the error trap with the location kFormLoadLocation: every statement
// that fails is reported with its number and the next one runs, so the window
// opens in any case.
//
//  100 skin; 104/106 hand pointer (when the file exists beside the program);
//  108 home page visit, then the sample list is recorded while "Snapshot" is
//      empty or missing; 114 the start counter "Loads" goes up by one;
//  126 caption, icon and application title; 128..134 one column per list;
//  136 on the first start ("Loads" is 1): 138/140 tick the boxes 10 and 11;
//      on any other start 144 restores every box i from "Phone Length<i>".
//
// A stored box state is read by its leading number, rounded; a number that is
// no box state (0, 1, 2) is reported at 144 and the restore goes on. A start
// counter that is not a number is reported at 114 and again at 136, and the
// first-start defaults then apply. programFolder is the file-system path of the
// folder that holds the program (no trailing separator).
void Form_Load(StartUpWindow& window, Desktop& desktop, Settings& settings, const std::string& programFolder);

} // namespace qv
