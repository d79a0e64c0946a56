#include "app/ui/testing/WidgetTesting.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace ostrel::ui::widgettest {

namespace {

QString screenshotPath(const QString& name) {
    const QString folder = qEnvironmentVariable("OSTREL_SCREENSHOTS", "screenshots");
    QDir().mkpath(folder);
    return folder + "/" + name + ".png";
}

}  // namespace

QApplication& testApplication() {
    static int argc = 1;
    static char name[] = "ostrel-tests";
    static char* argv[] = {name, nullptr};
    static auto* application = new QApplication(argc, argv);
    return *application;
}

bool saveScreenshot(QWidget& widget, const QString& name) {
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

}  // namespace ostrel::ui::widgettest
