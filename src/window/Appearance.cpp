/*
 * Maps Arial to Liberation Sans, builds the two bold control fonts from one helper, and paints the
 * program icon in code at three pixel sizes.
 */
#include "window/Appearance.h"

#include <QPainter>
#include <QPixmap>

namespace qv {

void substituteArial()
{
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
}

namespace {
QFont arialBold(qreal points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}
} // namespace

QFont buttonFont()
{
    return arialBold(11.25);
}

QFont controlFont()
{
    return arialBold(9.0);
}

QIcon programIcon()
{
    QIcon icon;
    // Each size gets its own pixmap so the icon offers 16, 32 and 48 pixel images; shapes scale
    // with size, so at 48 the outer corner radius is 8 and the card's is 3.
    for (int size : { 16, 32, 48 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1f, 0x6f, 0xb2));
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        // A card with a handset-like bar: a vCard that gives up its numbers.
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(size * 0.18, size * 0.22, size * 0.64, size * 0.56), size / 16.0, size / 16.0);
        painter.setBrush(QColor(0x1f, 0x6f, 0xb2));
        painter.drawRect(QRectF(size * 0.28, size * 0.36, size * 0.44, size * 0.08));
        painter.drawRect(QRectF(size * 0.28, size * 0.52, size * 0.30, size * 0.08));
        // Painting ends before the pixmap is added, so the icon takes the finished image.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace qv
