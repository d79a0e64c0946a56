#pragma once
// The application's windows, opened by id ("library", "scripts", "welcome", "settings"). An area
// registers how its window is made; until one does, the id opens a plain placeholder. A window is
// made when it opens and lives until it is closed; opening it while it lives brings it forward.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>

namespace ostrel::ui {

// Gives screen readers the program's top-level windows as frames (dialogs keep their own role):
// a window of plain widgets reads as a filler otherwise. Once per process, before windows show.
void installWindowRoles();
// Set on a window that installs an accessible interface of its own.
inline constexpr const char* ownAccessibleProperty = "ostrelOwnAccessible";

class WindowRegistry : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*()>;

    explicit WindowRegistry(QObject* parent = nullptr);
    ~WindowRegistry() override;

    // Replaces the factory of `id`; a window already made stays until it is destroyed.
    void registerWindow(const QString& id, Factory factory);
    bool hasFactory(const QString& id) const;
    // Makes the window when needed, then shows it, restores it from the taskbar, raises and
    // activates it.
    QWidget* open(const QString& id);
    // Restores and raises every window that is shown or sits minimised; false when there is none.
    bool bringForward();
    // The window of `id` when it has been made and still exists.
    QWidget* window(const QString& id) const;

    // The title, default and minimum size of the known windows.
    struct Scene {
        QString title;
        QSize size;
        QSize minimum;
    };
    static Scene scene(const QString& id);

private:
    std::map<QString, Factory> factories_;
    std::map<QString, QPointer<QWidget>> windows_;
};

}  // namespace ostrel::ui
