/*
 * Builds the application icon by drawing the same picture once per size instead of scaling one
 * bitmap. The drawing uses a 32-unit grid that the painter scales, so pen widths shrink and grow
 * with it.
 */
#include "ui/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap DrawIcon(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 32.0;
    p.scale(s, s);

    QPainterPath tile;
    tile.addRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
    p.fillPath(tile, QColor(0, 0, 64));
    p.setPen(QPen(QColor(192, 192, 255), 1.2));
    p.drawPath(tile);

    // Bars in the charts' bar colour, a dotted grid line through them.
    const QColor bar(0, 255, 255);
    // The three bars share one base line: 16 + 11, 7 + 20 and 12 + 15 all give 27.
    p.fillRect(QRectF(6, 16, 5, 11), bar);
    p.fillRect(QRectF(13.5, 7, 5, 20), bar);
    p.fillRect(QRectF(21, 12, 5, 15), bar);
    p.setPen(QPen(QColor(192, 255, 255), 1, Qt::DotLine));
    p.drawLine(QPointF(4, 19.5), QPointF(28, 19.5));

    // The magnifier: finding keywords in data.
    p.setPen(QPen(Qt::white, 2.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(19, 13), 6, 6);
    p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
    // The handle starts about 6.4 units from the lens centre, within the ring's stroke.
    p.drawLine(QPointF(23.5, 17.5), QPointF(28, 22));
    return pm;
}

}  // namespace

QIcon VelmarkIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(DrawIcon(size));
    return icon;
}
