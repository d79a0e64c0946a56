#include "app/ui/shell/WindowRegistry.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace ostrel::ui {

namespace {

// A window whose nearest Qt class has no accessible interface of its own: a plain widget, or the
// settings' tab widget. Menus, dialogs and the like keep theirs.
bool plainWindow(QObject* object) {
    for (const QMetaObject* m = object->metaObject(); m; m = m->superClass()) {
        const QLatin1String name(m->className());
        if (name.size() > 1 && name[0] == 'Q' && QChar(name[1]).isUpper())
            return name == QLatin1String("QWidget") || name == QLatin1String("QTabWidget");
    }
    return false;
}

QAccessibleInterface* windowRole(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Asked once per class of the object, most derived first: answered for that one only.
    if (!widget || !widget->isWindow() || className != QLatin1String(object->metaObject()->className())) return nullptr;
    // A window that gives its own (the prompter panel's painted buttons) says so.
    if (widget->windowType() == Qt::ToolTip || !plainWindow(object) || object->property(ownAccessibleProperty).toBool())
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

}  // namespace

void installWindowRoles() {
    static const bool installed = [] {
        QAccessible::installFactory(windowRole);
        return true;
    }();
    (void)installed;
}

namespace {

QWidget* placeholder(const QString& id) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    auto* label = new QLabel(QObject::tr("Not available in this version."));
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName("placeholder-" + id);
    v->addWidget(label);
    return w;
}

}  // namespace

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent) {}

WindowRegistry::~WindowRegistry() {
    for (auto& [id, w] : windows_) delete w.data();
}

WindowRegistry::Scene WindowRegistry::scene(const QString& id) {
    if (id == "library") return {QStringLiteral("Ostrel"), QSize(1080, 700), QSize(860, 540)};
    if (id == "scripts") return {QStringLiteral("Teleprompter"), QSize(900, 600), QSize(760, 480)};
    if (id == "welcome") return {QStringLiteral("Set up Ostrel"), QSize(), QSize()};
    if (id == "settings") return {QObject::tr("Settings"), QSize(), QSize()};
    return {id, QSize(), QSize()};
}

void WindowRegistry::registerWindow(const QString& id, Factory factory) { factories_[id] = std::move(factory); }

bool WindowRegistry::hasFactory(const QString& id) const { return factories_.count(id) > 0; }

QWidget* WindowRegistry::window(const QString& id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.data();
}

QWidget* WindowRegistry::open(const QString& id) {
    QWidget* w = window(id);
    if (!w) {
        auto factory = factories_.find(id);
        w = factory != factories_.end() && factory->second ? factory->second() : placeholder(id);
        auto s = scene(id);
        w->setWindowTitle(s.title);
        w->setObjectName(id);
        // No larger than the screen it opens on (the one under the pointer, where window
        // managers place a new window): a small screen gets a window that fits, its minimum too.
        const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) screen = QGuiApplication::primaryScreen();
        const QSize room = screen ? screen->availableGeometry().size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (s.minimum.isValid()) w->setMinimumSize(s.minimum.boundedTo(room));
        if (s.size.isValid()) w->resize(s.size.boundedTo(room));
        // Closing ends the window's content; the next opening makes it afresh (the library's
        // search starts empty), while what lives in the application state stays.
        w->setAttribute(Qt::WA_DeleteOnClose, true);
        windows_[id] = w;
    }
    if (w->isMinimized()) w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

bool WindowRegistry::bringForward() {
    bool any = false;
    for (auto& [id, w] : windows_) {
        if (!w || !(w->isVisible() || w->isMinimized())) continue;
        if (w->isMinimized()) w->showNormal();
        w->raise();
        w->activateWindow();
        any = true;
    }
    return any;
}

}  // namespace ostrel::ui
