#include "foundation/QSettingsStore.h"

#include "foundation/Failure.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QVariant>

namespace qv {

namespace {
QString groupKey(const QString& section, const std::string& key)
{
    return section + QLatin1Char('/') + QString::fromUtf8(key);
}

bool isValidUtf8(const std::string& bytes)
{
    const QByteArray raw = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QString::fromUtf8(raw).toUtf8() == raw;
}
} // namespace

QSettingsStore::QSettingsStore(const QString& iniPath, const char* section)
    : m_section(QLatin1String(section))
    , m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

QSettingsStore::~QSettingsStore() = default;

QString QSettingsStore::defaultPath()
{
    QSettings standard(
        QSettings::IniFormat, QSettings::UserScope, QLatin1String(kOrganisation), QLatin1String(kOrganisation));
    return standard.fileName();
}

QString QSettingsStore::fileName() const
{
    return m_settings->fileName();
}

void QSettingsStore::throwOnAccessError(const char* what) const
{
    if (m_settings->status() == QSettings::AccessError)
        throw Failure(Errc::PathFileAccess,
            std::string("Settings could not be ") + what + ": access to "
                + QFile::encodeName(m_settings->fileName()).toStdString() + " failed");
}

void QSettingsStore::renewAfterAccessError() const
{
    // Qt keeps an access error for the life of the QSettings object, so a
    // fresh one is needed for the next status to mean anything.
    if (m_settings->status() == QSettings::AccessError)
        m_settings = std::make_unique<QSettings>(m_settings->fileName(), QSettings::IniFormat);
}

bool QSettingsStore::fileReadable() const
{
    QFile file(m_settings->fileName());
    return !file.exists() || file.open(QIODevice::ReadOnly);
}

std::string QSettingsStore::read(const std::string& key, const std::string& defaultValue) const
{
    renewAfterAccessError();
    // sync() also re-reads the file when another copy of the program changed it.
    m_settings->sync();
    // A format error only means some lines were damaged: what could be read
    // is there, so it is used. After a failed write, sync() tries to write the
    // put-back values again and fails the same way; that is no read failure
    // while the file itself can be read, and the values held are the stored ones.
    if (!(m_heldBack && fileReadable()))
        throwOnAccessError("read");
    const QVariant value = m_settings->value(groupKey(m_section, key));
    if (!value.isValid())
        return defaultValue;
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    case QMetaType::QStringList:
        // A hand-edited "a, b" line parses as a list; give back the text as written.
        return value.toStringList().join(QLatin1String(", ")).toStdString();
    default:
        return value.toString().toStdString();
    }
}

void QSettingsStore::write(const std::string& key, const std::string& value)
{
    // A fresh QSettings syncs at once; an earlier write that still cannot be
    // made fails it, and this one would fail the same way.
    renewAfterAccessError();
    throwOnAccessError("written");
    const QVariant before = m_settings->value(groupKey(m_section, key));
    if (isValidUtf8(value))
        m_settings->setValue(groupKey(m_section, key), QString::fromStdString(value));
    else
        m_settings->setValue(groupKey(m_section, key), QByteArray(value.data(), static_cast<qsizetype>(value.size())));
    m_settings->sync();
    if (m_settings->status() == QSettings::AccessError) {
        // QSettings keeps the unwritten value and retries it at every sync.
        // Putting the stored value back makes every later read see what the
        // file holds; the store keeps what it held.
        if (before.isValid())
            m_settings->setValue(groupKey(m_section, key), before);
        else
            m_settings->remove(groupKey(m_section, key));
        m_heldBack = true;
        throwOnAccessError("written");
    }
    m_heldBack = false;
    if (m_settings->status() == QSettings::FormatError) {
        // The error the damaged file left behind sticks to this QSettings and
        // would hide a later write failure. The write has rewritten the file
        // whole: a fresh reader proves it, and takes over from here.
        auto fresh = std::make_unique<QSettings>(m_settings->fileName(), QSettings::IniFormat);
        if (fresh->status() != QSettings::NoError
            || fresh->value(groupKey(m_section, key)) != m_settings->value(groupKey(m_section, key)))
            throw Failure(Errc::PathFileAccess,
                "Settings could not be written: " + QFile::encodeName(m_settings->fileName()).toStdString()
                    + " is damaged");
        m_settings = std::move(fresh);
    }
}

} // namespace qv
