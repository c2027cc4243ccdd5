// Developer tool: opens the main window as the program does, with settings in a
// throw-away file, and saves a picture of it to the path given as the first
// argument. With a second path, it also opens the Format window (region GB)
// over a few cards of fictional people and saves a picture of that window,
// once read, to the second path.
//
// Nothing of the machine shows: the cards are written under a temporary home,
// removed at the end, and the main window lists them as they read in that
// user's own home. Their numbers are valid but set aside for drama and
// documentation, so no real person's number appears, and the Kind and Valid
// columns show what they are for; one mistyped number shows an invalid row.
#include "foundation/QSettingsStore.h"
#include "window/Form1.h"
#include "window/FormatWindow.h"
#include "window/QtDesktop.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <cstdio>
#include <string>

namespace {

struct SampleFile {
    const char* path; // under the home folder
    const char* text;
};

const std::array<SampleFile, 3> sampleFiles = { {
    { "Contacts/family.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Hartley;Eleanor;;;\r\nFN:Eleanor Hartley\r\n"
        "TEL;TYPE=HOME:020 7946 0018\r\nTEL;TYPE=WORK,VOICE:0113 496 0555 ext. 214\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Hartley;Oliver;;;\r\nFN:Oliver Hartley\r\n"
        "TEL;TYPE=CELL:+61 491 570 159\r\nTEL;TYPE=HOME:020 7946 001\r\nEND:VCARD\r\n" },
    { "Contacts/friends.vcf",
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Mia Nguyen\r\nN:Nguyen;Mia;;;\r\n"
        "TEL;TYPE=cell:+61 491 570 156\r\nTEL;TYPE=home:+61 2 5550 4321\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Lucas Ferreira\r\nN:Ferreira;Lucas;;;\r\n"
        "TEL;TYPE=\"cell,voice\";PREF=1:+61 491 570 110\r\nTEL;TYPE=home:+61 3 7010 2288\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Daniel Brooks\r\nN:Brooks;Daniel;;;\r\n"
        "TEL;TYPE=work:+1 201-555-0123\r\nEND:VCARD\r\n" },
    { "Contacts/work/colleagues.vcf",
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Priya Sharma\r\nN:Sharma;Priya;;;\r\n"
        "TEL;VALUE=uri;TYPE=work:tel:+44-161-496-0742;ext=31\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Kowalski;Anna;;;\r\nFN:Anna Kowalski\r\n"
        "TEL;TYPE=WORK:0191 498 0123\r\nTEL;TYPE=CELL:+61 491 570 183\r\nEND:VCARD\r\n" },
} };

// Writes the sample cards under home; false, with a message, if one fails.
bool writeSamples(const QDir& home)
{
    for (const SampleFile& sample : sampleFiles) {
        const QString path = home.filePath(QString::fromLatin1(sample.path));
        QFile file(path);
        if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly)
            || file.write(sample.text) != static_cast<qint64>(std::char_traits<char>::length(sample.text))) {
            std::fprintf(stderr, "could not write %s\n", QFile::encodeName(path).constData());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir scratch;
    const QDir home(scratch.filePath(QStringLiteral("home/alex")));
    // Dialogs and anything else that starts from the home folder start here.
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [FORMAT-WINDOW.png]\n", argv[0]);
        return 2;
    }
    if (!scratch.isValid() || !writeSamples(home))
        return 1;
    const QString output = QString::fromLocal8Bit(argv[1]);
    qv::QtDesktop desktop;
    qv::QSettingsStore settings(scratch.filePath(QStringLiteral("Marlowen.ini")));
    qv::Form1 form(desktop, settings, QCoreApplication::applicationDirPath());
    desktop.setWindow(&form);
    form.Form_Load();
    for (const SampleFile& sample : sampleFiles)
        form.inputList().add(std::string("/home/alex/") + sample.path);
    form.centreOnScreen();
    form.show();
    int status = 0;
    qv::QSettingsStore formatSettings(scratch.filePath(QStringLiteral("Marlowen.ini")), "FormatWindow");
    formatSettings.write("Region", "GB");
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
        // The Format window reads the files themselves and shows only their names.
        form.inputList().clear();
        for (const SampleFile& sample : sampleFiles)
            form.inputList().add(QFile::encodeName(home.filePath(QString::fromLatin1(sample.path))).toStdString());
        form.openFormatWindow();
        qv::FormatWindow* w = form.formatWindow();
        w->resize(1100, 520);
        w->move(form.x() + 40, form.y() + 40);
        // Room for what fixing the cards does: a few columns hidden, as the
        // header's menu hides them.
        if (auto* table = w->findChild<QTableView*>(QStringLiteral("Table"))) {
            for (const auto column :
                { qv::contacts::ViewColumn::Kind, qv::contacts::ViewColumn::Label, qv::contacts::ViewColumn::Extension,
                    qv::contacts::ViewColumn::Valid, qv::contacts::ViewColumn::Card })
                table->horizontalHeader()->setSectionHidden(static_cast<int>(column), true);
        }
        QTimer::singleShot(1500, w, [&, w] {
            if (!w->grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
                std::fprintf(stderr, "could not write %s\n", argv[2]);
                status = 1;
            }
            QCoreApplication::quit();
        });
    });
    app.exec();
    if (!scratch.remove()) {
        std::fprintf(stderr, "could not remove %s\n", QFile::encodeName(scratch.path()).constData());
        status = 1;
    }
    return status;
}
