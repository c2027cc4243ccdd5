// Developer tool: opens the main window as the program does, with settings in a
// throw-away file, and saves a picture of it to the path given as the first
// argument. With a second path, it also puts the sample files beside the
// program into the input list, opens the Format window (region US) and saves
// a picture of that window, once read, to the second path.
#include "foundation/QSettingsStore.h"
#include "window/Form1.h"
#include "window/FormatWindow.h"
#include "window/QtDesktop.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [FORMAT-WINDOW.png]\n", argv[0]);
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
    qv::QSettingsStore formatSettings(scratch.filePath(QStringLiteral("Marlowen.ini")), "FormatWindow");
    formatSettings.write("Region", "US");
    form.setFormatWindowSettings(formatSettings);
    QTimer::singleShot(500, &form, [&] {
        if (!form.grab().save(output, "PNG")) {
            std::fprintf(stderr, "could not write %s\n", argv[1]);
            status = 1;
        }
        if (argc == 2) {
            QCoreApplication::quit();
            return;
        }
        form.inputList().clear();
        const QDir samples(QCoreApplication::applicationDirPath() + QStringLiteral("/Samples"));
        for (const QString& name : samples.entryList({ QStringLiteral("*.vcf") }, QDir::Files, QDir::Name))
            form.inputList().add(QFile::encodeName(samples.filePath(name)).toStdString());
        form.openFormatWindow();
        qv::FormatWindow* w = form.formatWindow();
        w->resize(1100, 520);
        w->move(form.x() + 40, form.y() + 40);
        QTimer::singleShot(1500, w, [&, w] {
            if (!w->grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
                std::fprintf(stderr, "could not write %s\n", argv[2]);
                status = 1;
            }
            QCoreApplication::quit();
        });
    });
    app.exec();
    return status;
}
