#include "Form1.h"
#include "QSettingsStore.h"
#include "QtDesktop.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    qv::QtDesktop desktop;
    qv::QSettingsStore settings(qv::QSettingsStore::defaultPath());
    qv::Form1 form(desktop, settings, QCoreApplication::applicationDirPath());
    desktop.setWindow(&form);
    // Closing the window ends the program, even in the middle of a long command.
    QObject::connect(&form, &qv::Form1::closed, &app, [&desktop] {
        desktop.requestExit();
        QCoreApplication::quit();
    });
    form.Form_Load();
    form.centreOnScreen();
    form.show();
    return app.exec();
}
