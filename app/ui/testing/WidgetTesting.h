#pragma once
// What the widget tests share: the one application object, and screenshots kept for review under
// $OSTREL_SCREENSHOTS (default "screenshots").

#include <QColor>
#include <QString>

class QApplication;
class QToolButton;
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

// The pixels between the end of a menu button's text and its menu's arrow as the button draws
// them at its size hint; zero or less when the arrow touches or covers the text. Found by drawing
// the button with and without its text, and without its menu.
int menuArrowClearance(QToolButton& button);

}  // namespace ostrel::ui::widgettest
