// The Format window under load (offscreen platform).
//
//   format_window_bench read FILE...   reads the files into the window: CPU
//                                      time of the process, wall time, rows,
//                                      longest stall of the event loop
//   format_window_bench million FILE   reads FILE (about a million rows) and
//                                      then sorts by every column, changes
//                                      each filter and the number format and
//                                      types a search: the longest stall of
//                                      each, the time until each shows its
//                                      result, and the bytes per row kept on
//                                      top of the texts
#include "StallMeter.h"
#include "contacts/ContactStore.h"
#include "foundation/SessionSettings.h"
#include "window/FormatWindow.h"
#include "window/QtDesktop.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs an action, then lets events run until the window is idle: the longest
// stall meanwhile and the time until the result shows.
void measure(qv::FormatWindow& w, const char* name, const std::function<void()>& action)
{
    StallMeter stalls;
    stalls.start();
    QElapsedTimer took;
    took.start();
    action();
    while (w.busy())
        QTest::qWait(1);
    const double ms = static_cast<double>(took.nsecsElapsed()) / 1e6;
    std::printf("%-28s stall_ms %7.1f  result_ms %7.1f  rows %d\n", name, stalls.stopMs(), ms, w.model().rowCount());
}

struct Bench {
    qv::QtDesktop desktop;
    qv::SessionSettings settings;
    std::vector<std::string> files;
    qv::FormatWindow window { desktop, settings, [this] { return files; } };

    explicit Bench(std::vector<std::string> paths)
        : files(std::move(paths))
    {
        settings.write("Region", "US");
        window.resize(1000, 700);
    }
    double read()
    {
        StallMeter stalls;
        const double cpu = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        stalls.start();
        window.open();
        while (window.busy())
            QTest::qWait(1);
        const double stall = stalls.stopMs();
        std::printf("rows %zu\n", window.store().size());
        std::printf("cpu_seconds %.3f\n", cpuSeconds() - cpu);
        std::printf("wall_seconds %.3f\n", static_cast<double>(wall.nsecsElapsed()) / 1e9);
        std::printf("longest_stall_ms %.1f\n", stall);
        return stall;
    }
};

int million(const std::string& file)
{
    Bench b({ file });
    b.read();
    const qv::contacts::ContactStore& store = b.window.store();
    const double rows = static_cast<double>(store.size());
    std::printf("text_bytes_per_row %.1f\n", static_cast<double>(store.textBytes()) / rows);
    // The store's rows and block slack, and the view's row indexes (the
    // session's and the table's copy).
    const std::size_t viewIndexes = b.window.model().view().capacity() + b.window.session().shown().capacity();
    std::printf("bytes_per_row_beyond_texts %.1f\n",
        (static_cast<double>(store.overheadBytes()) + static_cast<double>(viewIndexes * 4)) / rows);
    qv::FormatWindow& w = b.window;
    auto* table = w.findChild<QTableView*>(QStringLiteral("Table"));
    auto* header = table->horizontalHeader();
    for (int c = 0; c < qv::contacts::kViewColumns; ++c) {
        const std::string name = std::string("sort ") + qv::FormatTableModel::columnTitle(c) + " asc";
        measure(w, name.c_str(), [&] { header->setSortIndicator(c, Qt::AscendingOrder); });
        const std::string desc = std::string("sort ") + qv::FormatTableModel::columnTitle(c) + " desc";
        measure(w, desc.c_str(), [&] { header->setSortIndicator(c, Qt::DescendingOrder); });
    }
    auto* valid = w.findChild<QCheckBox*>(QStringLiteral("ValidOnly"));
    auto* onePer = w.findChild<QCheckBox*>(QStringLiteral("OnePerNumber"));
    auto* kind = w.findChild<QComboBox*>(QStringLiteral("Kind"));
    auto* format = w.findChild<QComboBox*>(QStringLiteral("Format"));
    auto* search = w.findChild<QLineEdit*>(QStringLiteral("Search"));
    measure(w, "valid only on", [&] { valid->setChecked(true); });
    measure(w, "kind mobile", [&] { kind->setCurrentIndex(1); });
    measure(w, "one per number on", [&] { onePer->setChecked(true); });
    measure(w, "filters off", [&] {
        valid->setChecked(false);
        kind->setCurrentIndex(0);
        onePer->setChecked(false);
    });
    for (int i = 0; i < format->count(); ++i) {
        const std::string name = "format " + format->itemText(i).toStdString().substr(0, 12);
        measure(w, name.c_str(), [&] { format->setCurrentIndex(i); });
    }
    search->setFocus();
    for (const char c : std::string("Person12")) {
        const std::string name = std::string("search keystroke '") + c + "'";
        measure(w, name.c_str(), [&] { QTest::keyClick(search, c); });
    }
    for (const char c : std::string("555")) {
        const std::string name = std::string("digits keystroke '") + c + "'";
        measure(w, name.c_str(), [&] { QTest::keyClick(search, c); });
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "read") == 0) {
        Bench b({ argv + 2, argv + argc });
        b.read();
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "million") == 0)
        return million(argv[2]);
    std::fprintf(stderr, "usage: format_window_bench read FILE... | million FILE\n");
    return 2;
}
