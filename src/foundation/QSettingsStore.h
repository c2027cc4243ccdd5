#pragma once

#include "foundation/Settings.h"

#include <QSettings>
#include <QString>
#include <memory>

namespace qv {

// The settings store kept in an INI file through QSettings: organisation and
// application "Marlowen", group "Quorvane". Every write is synced to disk at
// once; every read first picks up what another copy of the program wrote.
// A value that cannot be written or read throws Failure, so it surfaces as the
// failure of the statement that touched the store. A failed write leaves the
// store as it was, and later reads see what it holds.
//
// A damaged file (garbage lines, a truncated last line) is no failure: the
// values that could be read are used, and the next write rewrites the file
// whole. A file that cannot be read or written at all is.
//
// Values are texts. Text that is valid UTF-8 is stored as text; any other bytes
// (a raw path) are stored as a byte array, so they read back exactly.
class QSettingsStore : public Settings {
public:
    static constexpr const char* kOrganisation = "Marlowen";
    static constexpr const char* kSection = "Quorvane";

    // The store backed by the INI file at iniPath (created on the first write),
    // over one section of it: the window's own by default.
    explicit QSettingsStore(const QString& iniPath, const char* section = kSection);
    ~QSettingsStore() override;

    // The standard per-user file of the "Marlowen" store.
    static QString defaultPath();

    std::string read(const std::string& key, const std::string& defaultValue = {}) const override;
    void write(const std::string& key, const std::string& value) override;

    QString fileName() const;

private:
    void throwOnAccessError(const char* what) const;
    QString m_section;
    void renewAfterAccessError() const;
    bool fileReadable() const;

    // Replaced after an access error, which Qt would otherwise keep for good.
    mutable std::unique_ptr<QSettings> m_settings;
    // A write failed and the values it changed were put back: QSettings will
    // try to write them at each sync until a write succeeds.
    bool m_heldBack = false;
};

} // namespace qv
