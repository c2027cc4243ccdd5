#include "foundation/QSettingsStore.h"
#include "window/DataFolder.h"
#include "window/Form1.h"
#include "window/QtDesktop.h"
#include "window/WindowArguments.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char* argv[])
{
    // The options are read before the toolkit starts, so --help, --version
    // and a wrong option are answered without a display.
    const qv::WindowArguments arguments = qv::parseWindowArguments({ argv + 1, argv + argc });
    if (arguments.help) {
        std::fputs(qv::windowUsageText(), stdout);
        return 0;
    }
    if (arguments.version) {
        std::puts(qv::windowVersionText().c_str());
        return 0;
    }
    if (!arguments.error.empty()) {
        std::fprintf(stderr, "quorvane: %s\nTry 'quorvane --help' for more information.\n", arguments.error.c_str());
        return 2;
    }
    std::error_code noFolder;
    const std::string workingFolder = std::filesystem::current_path(noFolder).string();
    std::vector<std::string> paths;
    for (const std::string& path : arguments.paths) {
        std::string whole = noFolder ? path : qv::commandLinePath(path, workingFolder);
        if (qv::namesSomething(whole))
            paths.push_back(std::move(whole));
    }

    QApplication app(argc, argv);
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
