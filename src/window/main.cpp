#include "foundation/QSettingsStore.h"
#include "foundation/ShownName.h"
#include "window/DataFolder.h"
#include "window/Form1.h"
#include "window/QtDesktop.h"
#include "window/WindowArguments.h"
#include "window/WindowStart.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unistd.h>

int main(int argc, char* argv[])
{
    // A standard stream the caller closed is held by /dev/null opened the
    // wrong way round, so its writes fail with "Bad file descriptor" and no
    // file the program opens can take its number.
    for (const int fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO }) {
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) != fd)
            return 1;
    }
    // The options are read before the toolkit starts, so --help, --version
    // and a wrong option are answered without a display.
    const qv::WindowArguments arguments = qv::parseWindowArguments({ argv + 1, argv + argc });
    if (arguments.help)
        return qv::writeAnswer(qv::windowUsageText()) ? 0 : 1;
    if (arguments.version)
        return qv::writeAnswer(qv::windowVersionText() + '\n') ? 0 : 1;
    if (!arguments.error.empty()) {
        std::fprintf(stderr, "quorvane: %s\nTry 'quorvane --help' for more information.\n",
            qv::shownText(arguments.error).c_str());
        return 2;
    }
    // A path that gives the input list nothing is named, not left out
    // silently; the window still opens with the others.
    std::error_code noFolder;
    const std::string workingFolder = std::filesystem::current_path(noFolder).string();
    std::vector<std::string> paths;
    for (const std::string& path : arguments.paths) {
        std::string whole = noFolder ? path : qv::commandLinePath(path, workingFolder);
        if (const std::string problem = qv::commandLinePathProblem(whole); !problem.empty())
            std::fprintf(stderr, "quorvane: %s: %s\n", qv::shownName(path).c_str(), problem.c_str());
        else
            paths.push_back(std::move(whole));
    }

    if (const std::string problem = qv::threadStartProblem(); !problem.empty()) {
        qv::reportStartFailure("cannot start a thread (" + problem
            + "): the limit on processes and threads (ulimit -u) is reached; the window needs threads of its own");
        return 1;
    }
    if (!qv::windowSystemNamed(arguments, [](const char* name) -> const char* { return std::getenv(name); })) {
        std::fputs(qv::noDisplayText().c_str(), stderr);
        return 1;
    }
    // The toolkit is given its own options only: a path, even one after "--"
    // that looks like an option, is never the toolkit's.
    std::vector<char*> toolkitArgv { argv[0] };
    std::vector<std::string> toolkitArgs = arguments.toolkit;
    for (std::string& arg : toolkitArgs)
        toolkitArgv.push_back(arg.data());
    toolkitArgv.push_back(nullptr);
    int toolkitArgc = static_cast<int>(toolkitArgv.size()) - 1;
    std::unique_ptr<QApplication> started;
    {
        const qv::ToolkitStartGuard guard;
        started = std::make_unique<QApplication>(toolkitArgc, toolkitArgv.data());
    }
    QApplication& app = *started;
    qv::QtDesktop desktop;
    qv::QSettingsStore settings(qv::QSettingsStore::defaultPath());
    const std::string programFolder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    const QString dataFolder = QFile::decodeName(QByteArray::fromStdString(qv::dataFolder(programFolder)));
    qv::QSettingsStore formatSettings(qv::QSettingsStore::defaultPath(), "FormatWindow");
    qv::Form1 form(desktop, settings, dataFolder);
    form.setFormatWindowSettings(formatSettings);
    desktop.setWindow(&form);
    // Closing the window ends the program, even in the middle of a long command.
    QObject::connect(&form, &qv::Form1::closed, &app, [&desktop] {
        desktop.requestExit();
        QCoreApplication::quit();
    });
    form.Form_Load();
    form.centreOnScreen();
    form.show();
    // Paths from the command line (a file manager's "Open With") go into the
    // input list once the event loop runs, as a drop would: a big folder is
    // walked with the window already on screen and answering.
    // With --format-numbers the Format window then opens, reading that list.
    if (!paths.empty() || arguments.formatNumbers) {
        QTimer::singleShot(0, &form, [&form, paths, open = arguments.formatNumbers] {
            form.addAsDropped(paths);
            if (open)
                form.openFormatWindow();
        });
    }
    return app.exec();
}
