#pragma once

#include "window/WindowArguments.h"

#include <string>
#include <string_view>

namespace qv {

// The checks the window program makes before the toolkit starts, each of
// which would otherwise end in the toolkit's abort or a hang with nothing
// said.

// Writes an answer (--help, --version) whole to standard output; false with
// "quorvane: standard output: <cause>" on standard error when it could not be
// written (a closed or full output).
bool writeAnswer(std::string_view text);

// Empty when a thread can be started and joined; else the cause. The toolkit
// waits for ever on threads it could not start (a process limit reached).
std::string threadStartProblem();

// True when the window has somewhere to go: a platform chosen with -platform
// or in QT_QPA_PLATFORM, or a display named in DISPLAY or WAYLAND_DISPLAY.
// `variable` reads the environment (std::getenv). Without any of them the
// toolkit could only abort.
bool windowSystemNamed(const WindowArguments& arguments, const char* (*variable)(const char*));

// What to say when the window cannot open for want of a display.
std::string noDisplayText();

// Says why the program cannot start, on standard error and in the system log
// (where a program started from a menu leaves its trace), as
// "quorvane: <message>".
void reportStartFailure(const std::string& message);

// While the toolkit starts (the QApplication is made): a fatal message of the
// toolkit (no platform plugin could start, a display that does not answer)
// ends the program with status 1 and a message naming the companion, instead
// of an abort. Messages of other kinds are passed on as they were.
class ToolkitStartGuard {
public:
    ToolkitStartGuard();
    ~ToolkitStartGuard();
    ToolkitStartGuard(const ToolkitStartGuard&) = delete;
    ToolkitStartGuard& operator=(const ToolkitStartGuard&) = delete;
};

} // namespace qv
