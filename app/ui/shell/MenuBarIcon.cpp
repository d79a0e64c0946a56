/*
 * Draws the icons with QPainter paths, so each size comes from the same curves instead of a scaled
 * bitmap. Shapes are given in a box of 16 units and the painter is scaled by size / 16 first: at
 * 32 pixels one unit is 2 pixels. menuBarIcon collects its sizes from menuBarPixmap, while
 * applicationIcon paints its own background and shares only the ear.
 */
#include "app/ui/shell/MenuBarIcon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace ostrel::ui {
namespace {

// An ear in a 16 x 16 box: the outer rim and the inner fold.
void drawEar(QPainter& p, const QColor& ink) {
    QPainterPath rim;
    rim.moveTo(4.2, 6.2);
    rim.cubicTo(4.2, 2.8, 6.6, 1.0, 9.0, 1.0);
    rim.cubicTo(11.8, 1.0, 13.6, 3.2, 13.6, 6.0);
    rim.cubicTo(13.6, 8.6, 11.6, 9.4, 10.9, 11.0);
    rim.cubicTo(10.2, 12.8, 10.0, 15.0, 7.6, 15.0);
    rim.cubicTo(6.2, 15.0, 5.4, 14.2, 5.1, 13.2);
    QPainterPath fold;
    fold.moveTo(7.0, 7.0);
    fold.cubicTo(7.0, 5.0, 8.0, 4.0, 9.1, 4.0);
    fold.cubicTo(10.4, 4.0, 11.0, 5.0, 11.0, 6.0);
    fold.cubicTo(11.0, 7.2, 9.6, 7.6, 9.4, 8.8);
    QPen pen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(rim);
    p.drawPath(fold);
}

}  // namespace

// `standby` counts only together with `recording`, where it picks the dot's colour.
QPixmap menuBarPixmap(bool recording, bool standby, int size, const QColor& ink) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    if (recording) {
        // Room for the dot in the lower right corner.
        p.save();
        // With half the 1.5 pen the rim reaches x = 14.35; shifted, it ends at 12.85.
        p.translate(-1.5, 0);
        drawEar(p, ink);
        p.restore();
        p.setPen(Qt::NoPen);
        p.setBrush(standby ? QColor(0xff, 0x95, 0x00) : QColor(0x28, 0xcd, 0x41));
        p.drawEllipse(QRectF(9.0, 9.0, 7.0, 7.0));
    } else {
        drawEar(p, ink);
    }
    return pixmap;
}

QIcon applicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2b, 0x5f, 0xd9));
        p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3.5, 3.5);
        // 0.8 of 16 units is 12.8, so 1.6 on either side centres the ear.
        p.translate(1.6, 1.6);
        p.scale(0.8, 0.8);
        drawEar(p, Qt::white);
        // Painting has to end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon menuBarIcon(bool recording, bool standby) {
    // Read at each call, so a changed palette shows only in a newly made icon.
    QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(menuBarPixmap(recording, standby, size, ink));
    // Without a recording the icon is a plain shape the desktop may tint like its own.
    icon.setIsMask(!recording);
    return icon;
}

}  // namespace ostrel::ui
