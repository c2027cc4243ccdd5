#include "QSettingsStore.h"

#include "Failure.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>

namespace qv {

namespace {
QString groupKey(const std::string& key)
{
    return QLatin1String(QSettingsStore::kSection) + QLatin1Char('/') + QString::fromUtf8(key);
}

bool isValidUtf8(const std::string& bytes)
{
    const QByteArray raw = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QString::fromUtf8(raw).toUtf8() == raw;
}
} // namespace

QSettingsStore::QSettingsStore(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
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

void QSettingsStore::throwOnError(const char* what) const
{
    switch (m_settings->status()) {
    case QSettings::NoError:
        return;
    case QSettings::AccessError:
        throw Failure(75,
            std::string("Settings could not be ") + what + ": access to " + m_settings->fileName().toStdString()
                + " failed");
    case QSettings::FormatError:
        throw Failure(75,
            std::string("Settings could not be ") + what + ": " + m_settings->fileName().toStdString()
                + " is not a valid settings file");
    }
    throw Failure(75, std::string("Settings could not be ") + what);
}

std::string QSettingsStore::read(const std::string& key, const std::string& defaultValue) const
{
    // sync() also re-reads the file when another copy of the program changed it.
    m_settings->sync();
    throwOnError("read");
    const QVariant value = m_settings->value(groupKey(key));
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
    if (isValidUtf8(value))
        m_settings->setValue(groupKey(key), QString::fromStdString(value));
    else
        m_settings->setValue(groupKey(key), QByteArray(value.data(), static_cast<qsizetype>(value.size())));
    m_settings->sync();
    throwOnError("written");
}

} // namespace qv
