// Developer tool: opens the main window as the program does, with settings in a
// throw-away file, and saves a picture of it to the path given as the argument.
#include "foundation/QSettingsStore.h"
#include "window/Form1.h"
#include "window/QtDesktop.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir scratch;
    qv::QtDesktop desktop;
    qv::QSettingsStore settings(scratch.filePath(QStringLiteral("Marlowen.ini")));
    qv::Form1 form(desktop, settings, QCoreApplication::applicationDirPath());
    desktop.setWindow(&form);
    form.Form_Load();
    for (const char* path : { "/home/user/Contacts/family.vcf", "/home/user/Contacts/work/colleagues.vcf" })
        form.inputList().add(path);
    form.centreOnScreen();
    form.show();
    int status = 0;
    QTimer::singleShot(500, &form, [&] {
        if (!form.grab().save(output, "PNG")) {
            std::fprintf(stderr, "could not write %s\n", argv[1]);
            status = 1;
        }
        QCoreApplication::quit();
    });
    app.exec();
    return status;
}
