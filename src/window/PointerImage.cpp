#include "window/PointerImage.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

namespace qv {

namespace {

int littleEndian16(const QByteArray& bytes, qsizetype at)
{
    return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The hot spot of the first image of a cursor file: a 6-byte header (0, type 2,
// count) and 16-byte directory entries holding the hot spot at bytes 4 to 7.
std::optional<QPoint> cursorHotSpot(const QByteArray& bytes)
{
    if (bytes.size() < 6 + 16 || littleEndian16(bytes, 0) != 0 || littleEndian16(bytes, 2) != 2
        || littleEndian16(bytes, 4) < 1)
        return std::nullopt;
    return QPoint(littleEndian16(bytes, 6 + 4), littleEndian16(bytes, 6 + 6));
}

} // namespace

std::optional<QCursor> loadPointerImage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The content decides the format: a cursor file is read as one.
    QImageReader reader(&buffer);
    const std::optional<QPoint> hotSpot = cursorHotSpot(bytes);
    if (hotSpot)
        reader.setFormat("cur");
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    QPoint spot = hotSpot.value_or(QPoint(image.width() / 2, image.height() / 2));
    if (!image.rect().contains(spot))
        spot = QPoint(0, 0);
    return QCursor(QPixmap::fromImage(image), spot.x(), spot.y());
}

} // namespace qv
