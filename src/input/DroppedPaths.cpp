/*
 * Reads a Qt drag payload. hasFileList is true when any URL is a local file, and droppedLocalPaths
 * returns those local paths in URL order, dropping the other URLs.
 */
#include "input/DroppedPaths.h"

#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

namespace qv {

bool hasFileList(const QMimeData& data)
{
    if (!data.hasUrls())
        return false;
    const QList<QUrl> urls = data.urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

std::vector<std::string> droppedLocalPaths(const QMimeData& data)
{
    std::vector<std::string> paths;
    const QList<QUrl> urls = data.urls();
    paths.reserve(static_cast<std::size_t>(urls.size()));
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        // QFile::encodeName gives the path in the local file-system encoding, so the string holds
        // the bytes the OS path calls take.
        const QByteArray bytes = QFile::encodeName(url.toLocalFile());
        paths.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return paths;
}

} // namespace qv
