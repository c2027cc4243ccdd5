/*
 * Makes the checks and reports the window program needs before and during the start of the
 * toolkit. writeAnswer and threadStartProblem test standard output and thread creation.
 * windowSystemNamed looks at the toolkit's options and the environment. ToolkitStartGuard installs
 * startMessage as Qt's message handler for as long as it lives and keeps the handler it replaced
 * in previousHandler, which it puts back when it is destroyed. A fatal toolkit message is turned
 * into reportStartFailure, the companion hint and exit status 1.
 */
#include "window/WindowStart.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <syslog.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace qv {

bool writeAnswer(std::string_view text)
{
    while (!text.empty()) {
        // write may take fewer bytes than asked; the loop drops what was written and tries again
        // with the rest.
        const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write that returns 0 gives no errno, so it is reported as EIO.
        if (written <= 0) {
            const int cause = written < 0 ? errno : EIO;
            std::fprintf(stderr, "quorvane: standard output: %s\n", std::strerror(cause));
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string threadStartProblem()
{
    try {
        // std::thread's constructor throws std::system_error when the system refuses a new thread.
        std::thread([] {}).join();
    } catch (const std::system_error& e) {
        return e.code().message();
    }
    return {};
}

bool windowSystemNamed(const WindowArguments& arguments, const char* (*variable)(const char*))
{
    const auto set = [&](const char* name) {
        const char* value = variable(name);
        // A variable set to the empty string counts as not set.
        return value != nullptr && *value != '\0';
    };
    const bool platformOption = std::any_of(arguments.toolkit.begin(), arguments.toolkit.end(),
        [](const std::string& arg) { return arg == "-platform" || arg == "--platform"; });
    return platformOption || set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

namespace {

constexpr const char* kCompanionHint
    = "Read vCard files without a window with the companion: quorvane-cli FILE... (see quorvane-cli --help).\n";

QtMessageHandler previousHandler = nullptr;

void startMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Only fatal messages end the program; every other message goes to the earlier handler, or to
    // standard error when there was none.
    if (type != QtFatalMsg) {
        if (previousHandler != nullptr)
            previousHandler(type, context, text);
        else
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    // The toolkit's first sentence says what failed; the rest is advice for
    // another kind of program.
    QString first = text.section(QLatin1Char('\n'), 0, 0);
    // "A failed. Try B." becomes "A failed.", keeping the full stop.
    if (const qsizetype end = first.indexOf(QLatin1String(". ")); end >= 0)
        first.truncate(end + 1);
    reportStartFailure("the window could not open: " + first.toStdString());
    std::fputs(kCompanionHint, stderr);
    std::fflush(stderr);
    // _Exit ends the process at once, so the handler never returns to the toolkit, which would
    // abort after a fatal message. atexit handlers are skipped.
    std::_Exit(1);
}

} // namespace

std::string noDisplayText()
{
    return std::string("quorvane: no display was found (DISPLAY and WAYLAND_DISPLAY are not set), so the window "
                       "cannot open.\nStart it in a desktop session. ")
        + kCompanionHint;
}

void reportStartFailure(const std::string& message)
{
    // The message is given to syslog as an argument of "%s", so a "%" in it is printed as text,
    // not read as a format.
    std::fprintf(stderr, "quorvane: %s\n", message.c_str());
    ::openlog("quorvane", LOG_PID, LOG_USER);
    ::syslog(LOG_ERR, "%s", message.c_str());
    ::closelog();
}

ToolkitStartGuard::ToolkitStartGuard()
{
    previousHandler = qInstallMessageHandler(startMessage);
}

ToolkitStartGuard::~ToolkitStartGuard()
{
    qInstallMessageHandler(previousHandler);
}

} // namespace qv
