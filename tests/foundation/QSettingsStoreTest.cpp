#include "foundation/QSettingsStore.h"

#include "AsNobody.h"
#include "TempDir.h"
#include "foundation/Failure.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qv {
namespace {

class QSettingsStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    QString iniPath() const { return QString::fromStdString((dir.path() / "Marlowen.ini").string()); }
};

TEST_F(QSettingsStoreTest, MissingKeysReadAsTheirDefault)
{
    QSettingsStore store(iniPath());
    EXPECT_EQ(store.read("Loads", "0"), "0");
    EXPECT_EQ(store.read("Phone Length3"), "");
    EXPECT_EQ(store.read("Snapshot", "False"), "False");
}

TEST_F(QSettingsStoreTest, ValuesRoundTripExactly)
{
    const std::string cases[] = {
        "1",
        "",
        "vcf",
        "a, b, c", // QSettings would read an unquoted list
        "@ByteArray(x)", // its own escape prefix
        "line one\nline two\r\n",
        "C:\\Data\\file.vcf",
        "/home/u/caf\xc3\xa9/vcards", // UTF-8
        std::string("/home/u/\xff\xfe raw", 14), // not UTF-8: a raw path
        std::string(4000, 'p'),
    };
    QSettingsStore store(iniPath());
    for (const std::string& value : cases) {
        store.write("LastFolder", value);
        EXPECT_EQ(store.read("LastFolder", "default"), value);
        // And as another copy of the program sees it.
        QSettingsStore other(iniPath());
        EXPECT_EQ(other.read("LastFolder", "default"), value);
    }
}

TEST_F(QSettingsStoreTest, WritesAreOnDiskAtOnceUnderTheSectionAndExactKey)
{
    QSettingsStore store(iniPath());
    store.write("Phone Length5", "1");
    store.write("Loads", "2");
    // Read behind the store's back, while it is still alive.
    QSettings raw(iniPath(), QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("Quorvane/Phone Length5")).toString(), QStringLiteral("1"));
    EXPECT_EQ(raw.value(QStringLiteral("Quorvane/Loads")).toString(), QStringLiteral("2"));
    EXPECT_EQ(raw.childGroups(), QStringList { QStringLiteral("Quorvane") });
}

TEST_F(QSettingsStoreTest, ReadSeesAnotherCopysLaterWrite)
{
    QSettingsStore first(iniPath());
    QSettingsStore second(iniPath());
    EXPECT_EQ(first.read("Loads", "0"), "0");
    second.write("Loads", "7");
    EXPECT_EQ(first.read("Loads", "0"), "7");
}

TEST_F(QSettingsStoreTest, AStoreThatCannotBeWrittenThrows)
{
    // A regular file where the store's folder should be: even root cannot
    // create the settings file below it.
    const std::string blocker = dir.write("blocker", "not a folder");
    QSettingsStore store(QString::fromStdString(blocker + "/Marlowen.ini"));
    try {
        store.write("Loads", "1");
        FAIL() << "the write reported success";
    } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("could not be written"), std::string::npos) << failure.what();
    }
}

TEST_F(QSettingsStoreTest, AStoreThatCannotBeReadThrows)
{
    // A folder where the settings file should be.
    std::filesystem::create_directories(dir.path() / "Marlowen.ini");
    QSettingsStore store(iniPath());
    EXPECT_THROW(store.read("Loads", "0"), Failure);
}

// A store the user may not write: a read-only file, or a read-only folder
// without the file. Each failed write is reported, changes nothing, and the
// reads after it see what the store holds.
struct UnwritableCase {
    const char* name;
    bool fileExists;
    mode_t fileMode;
    mode_t folderMode;
    const char* storedLoads;
};

TEST_F(QSettingsStoreTest, FailedWriteKeepsWhatTheStoreHeldForAnUnprivilegedUser)
{
    const UnwritableCase cases[] = {
        { "ReadOnlyFile", true, 0444, 0755, "4" },
        { "ReadOnlyFolderWithoutTheFile", false, 0, 0555, "0" },
    };
    for (const UnwritableCase& c : cases) {
        test::TempDir folder;
        const QString path = QString::fromStdString((folder.path() / "Marlowen.ini").string());
        if (c.fileExists) {
            QSettingsStore setUp(path);
            setUp.write("Loads", c.storedLoads);
            setUp.write("Phone Length3", "1");
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.fileMode), 0);
        }
        ::chmod(folder.path().c_str(), c.folderMode);
        const std::string result = test::runAsNobody([&] {
            QSettingsStore store(path);
            std::string out;
            const auto attempt = [&](const char* key, const char* value) {
                try {
                    store.write(key, value);
                    out += "written ";
                } catch (const Failure&) {
                    out += "refused ";
                }
            };
            const auto show = [&](const char* key) {
                try {
                    out += store.read(key, "0") + " ";
                } catch (const Failure&) {
                    out += "unreadable ";
                }
            };
            show("Loads");
            attempt("Loads", "9");
            show("Loads");
            show("Phone Length3");
            attempt("LastFolder", "/x");
            show("LastFolder");
            show("Loads");
            return out;
        });
        ::chmod(folder.path().c_str(), 0755);
        const std::string stored = c.storedLoads;
        const std::string box = c.fileExists ? "1" : "0";
        EXPECT_EQ(result, stored + " refused " + stored + " " + box + " refused 0 " + stored + " ") << c.name;
        QSettingsStore after(path);
        EXPECT_EQ(after.read("Loads", "0"), stored) << c.name;
    }
}

TEST(QSettingsStoreLocation, IsThePerUserMarlowenFile)
{
    const QString path = QSettingsStore::defaultPath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Marlowen/Marlowen.ini"))) << path.toStdString();
    // The test's own configuration folder, never the real user's.
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    EXPECT_TRUE(path.startsWith(QFile::decodeName(config))) << path.toStdString();
}

} // namespace
} // namespace qv
