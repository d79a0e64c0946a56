#pragma once
// The tray icon: an ear while nothing records; with an orange dot while an automatic recording
// waits for the user to join, a green one while the call is recorded.

#include <QIcon>

namespace ostrel::ui {

QIcon menuBarIcon(bool recording, bool standby);
// The picture itself at `size` pixels, in `ink` (the tray's text colour).
QPixmap menuBarPixmap(bool recording, bool standby, int size, const QColor& ink);

// The application's own icon for its windows: the ear in white on a blue rounded square.
QIcon applicationIcon();

}  // namespace ostrel::ui
