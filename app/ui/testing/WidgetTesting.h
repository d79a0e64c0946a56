#pragma once
// What the widget tests share: the one application object, and screenshots kept for review under
// $OSTREL_SCREENSHOTS (default "screenshots").

#include <QColor>
#include <QString>

class QApplication;
class QWidget;

namespace ostrel::ui::widgettest {

// Made on first use and never destroyed: Qt's own globals may be gone by the time static
// destructors run.
QApplication& testApplication();

// The widget as it is drawn on screen, after pending events; false when the file could not be written.
bool saveScreenshot(QWidget& widget, const QString& name);

// The widget painted over a plain backdrop: for windows with see-through parts, or widgets not
// shown on a screen.
bool saveScreenshot(QWidget& widget, const QString& name, const QColor& backdrop);

}  // namespace ostrel::ui::widgettest
