/*
 * Draws widgets into images, either to save them as PNG files or to measure them by comparing
 * pictures. Both screenshot functions get their path from one helper that creates the folder
 * first. The clearance measurement draws one button three times, removing first the text and then
 * the menu, so each pair of successive pictures differs in one thing. It restores the button
 * before returning.
 */
#include "app/ui/testing/WidgetTesting.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QWidget>

namespace ostrel::ui::widgettest {

namespace {

QString screenshotPath(const QString& name) {
    const QString folder = qEnvironmentVariable("OSTREL_SCREENSHOTS", "screenshots");
    QDir().mkpath(folder);
    return folder + "/" + name + ".png";
}

QImage drawn(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

// The smallest rectangle holding every pixel in which the two pictures differ.
QRect difference(const QImage& a, const QImage& b) {
    // Starts null, and uniting with a null rectangle gives the other one, so equal pictures yield
    // an empty result. The loops follow a's bounds, so b must be the same size.
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace

QApplication& testApplication() {
    static int argc = 1;
    // QApplication keeps using argc and argv for as long as it lives, so they are static as well.
    static char name[] = "ostrel-tests";
    static char* argv[] = {name, nullptr};
    static auto* application = new QApplication(argc, argv);
    return *application;
}

bool saveScreenshot(QWidget& widget, const QString& name) {
    // Handling one batch of events can post further ones, such as layout requests and repaints.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    return widget.grab().save(screenshotPath(name));
}

bool saveScreenshot(QWidget& widget, const QString& name, const QColor& backdrop) {
    QApplication::processEvents();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(backdrop);
    QPainter painter(&image);
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.end();
    return image.save(screenshotPath(name));
}

int menuArrowClearance(QToolButton& button) {
    button.ensurePolished();
    // Held at the size the text asks for: a layout would shrink the button with its text.
    const QSize minimum = button.minimumSize(), maximum = button.maximumSize();
    button.setFixedSize(button.sizeHint());
    const QString text = button.text();
    QMenu* menu = button.menu();
    const QImage full = drawn(button);
    button.setText(QString());
    const QImage withoutText = drawn(button);
    button.setMenu(nullptr);
    const QImage bare = drawn(button);
    button.setMenu(menu);
    button.setText(text);
    button.setMinimumSize(minimum);
    button.setMaximumSize(maximum);
    const QRect ink = difference(full, withoutText);
    const QRect arrow = difference(withoutText, bare);
    if (ink.isEmpty() || arrow.isEmpty()) return 0;
    // right() is the last column inside the rectangle: text ending at column 60 and an arrow
    // starting at 65 leave 65 - 60 - 1 = 4 pixels.
    return arrow.left() - ink.right() - 1;
}

}  // namespace ostrel::ui::widgettest
