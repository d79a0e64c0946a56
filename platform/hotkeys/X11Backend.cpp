// Hot keys on X11: Control+Alt+key grabbed on the root window of our own connection, once for
// each combination of the lock modifiers (Caps Lock, Num Lock, Scroll Lock) so that a lit lock
// key does not stop them. A thread waits for the key presses. Every Xlib call runs under one
// mutex, so the main thread can grab while the thread reads events.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <vector>
#include <thread>

#include "platform/hotkeys/HotKeys.h"

namespace platform::hotkeys {

namespace {

KeySym keySym(Key key) {
    switch (key) {
    case Key::space: return XK_space;
    case Key::up: return XK_Up;
    case Key::down: return XK_Down;
    case Key::left: return XK_Left;
    case Key::right: return XK_Right;
    case Key::x: return XK_x;
    }
    return NoSymbol;
}

// Set by the error handler while a grab is checked; Xlib reports errors asynchronously.
std::atomic<bool> grabFailed{false};

int recordError(Display*, XErrorEvent* event) {
    if (event->error_code == BadAccess) grabFailed = true;
    return 0;
}

// A lost server: our connections are let go quietly (their exit handler marks them broken);
// others get the handler that was there before.
std::mutex connectionsMutex;
std::set<Display*> ourConnections;
std::vector<Display*> lostConnections;
XIOErrorHandler previousIOHandler = nullptr;

int quietIOError(Display* d) {
    {
        std::lock_guard guard(connectionsMutex);
        if (ourConnections.count(d)) return 0;
    }
    return previousIOHandler ? previousIOHandler(d) : 0;
}

// The modifier bit that carries a lock key's keysym (Num Lock and Scroll Lock vary by keymap).
unsigned modifierOf(Display* display, KeySym sym) {
    KeyCode code = XKeysymToKeycode(display, sym);
    if (code == 0) return 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned mask = 0;
    for (int mod = 0; mod < 8 && !mask; ++mod)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (map->modifiermap[mod * map->max_keypermod + k] == code) mask = 1u << mod;
    XFreeModifiermap(map);
    return mask;
}

class X11Backend : public Backend {
public:
    explicit X11Backend(Display* display) : display_(display) {
        // A server that goes away marks the connection broken; Xlib's default would end the
        // process from whichever thread noticed, running the program's exit on the wrong thread.
        static std::once_flag once;
        std::call_once(once, [] { previousIOHandler = XSetIOErrorHandler(quietIOError); });
        {
            std::lock_guard guard(connectionsMutex);
            ourConnections.insert(display_);
        }
        XSetIOErrorExitHandler(display_, [](Display*, void* self) { static_cast<X11Backend*>(self)->broken_ = true; },
                               this);
        root_ = DefaultRootWindow(display_);
        unsigned numLock = modifierOf(display_, XK_Num_Lock);
        unsigned scrollLock = modifierOf(display_, XK_Scroll_Lock);
        unsigned locks[] = {LockMask, numLock, scrollLock};
        // Every subset of the lock modifiers.
        for (unsigned subset = 0; subset < 8; ++subset) {
            unsigned mask = 0;
            for (int i = 0; i < 3; ++i)
                if (subset & (1u << i)) mask |= locks[i];
            bool seen = false;
            for (auto m : lockVariants_) seen = seen || m == mask;
            if (!seen) lockVariants_.push_back(mask);
        }
        // Only key presses on our grabs arrive: nothing is selected on the root window.
        if (::pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
        thread_ = std::thread([this] { run(); });
    }

    ~X11Backend() override {
        stopping_ = true;
        if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
        if (thread_.joinable()) thread_.join();
        {
            std::lock_guard lock(mutex_);
            if (broken_) {
                // Xlib waits forever closing a connection that broke: it is kept, unused.
                std::lock_guard guard(connectionsMutex);
                lostConnections.push_back(display_);
            } else {
                for (const auto& [id, grab] : grabs_) ungrabLocked(grab.code, grab.modifiers);
                XCloseDisplay(display_);
            }
        }
        {
            std::lock_guard guard(connectionsMutex);
            ourConnections.erase(display_);
        }
        if (wake_[0] >= 0) ::close(wake_[0]);
        if (wake_[1] >= 0) ::close(wake_[1]);
    }

    bool grab(Key key, std::uint32_t id) override {
        std::lock_guard lock(mutex_);
        if (broken_) return false;
        KeyCode code = XKeysymToKeycode(display_, keySym(key));
        if (code == 0) return false;
        unsigned modifiers = ControlMask | Mod1Mask;
        XSync(display_, False);
        grabFailed = false;
        auto previous = XSetErrorHandler(recordError);
        for (auto lockMask : lockVariants_)
            XGrabKey(display_, code, modifiers | lockMask, root_, False, GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
        XSetErrorHandler(previous);
        if (grabFailed || broken_) {
            // Another client holds the combination: release the variants we did get.
            ungrabLocked(code, modifiers);
            XFlush(display_);
            return false;
        }
        grabs_[id] = {code, modifiers};
        wakeIfQueued();
        return true;
    }

    void ungrab(std::uint32_t id) override {
        std::lock_guard lock(mutex_);
        auto it = grabs_.find(id);
        if (it == grabs_.end()) return;
        if (broken_) {
            grabs_.erase(it);
            return;
        }
        ungrabLocked(it->second.code, it->second.modifiers);
        XFlush(display_);
        grabs_.erase(it);
    }

    void setHandler(Handler handler) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }

private:
    struct Grab {
        KeyCode code;
        unsigned modifiers;
    };

    // XSync may have read presses into Xlib's queue, where poll() cannot see them.
    void wakeIfQueued() {
        if (XQLength(display_) > 0 && wake_[1] >= 0) (void)!::write(wake_[1], "q", 1);
    }

    void ungrabLocked(KeyCode code, unsigned modifiers) {
        // Ungrabbing a variant held by another client does nothing to its grab.
        for (auto lockMask : lockVariants_) XUngrabKey(display_, code, modifiers | lockMask, root_);
    }

    void run() {
        pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        while (!stopping_ && !broken_) {
            std::vector<std::uint32_t> pressed;
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                while (!broken_ && XPending(display_) > 0) {
                    XEvent event;
                    XNextEvent(display_, &event);
                    if (event.type != KeyPress) continue;
                    unsigned modifiers = event.xkey.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
                    for (const auto& [id, grab] : grabs_)
                        if (grab.code == event.xkey.keycode && grab.modifiers == modifiers) pressed.push_back(id);
                }
                handler = handler_;
            }
            if (handler)
                for (auto id : pressed) handler(id);
            if (::poll(fds, wake_[0] >= 0 ? 2 : 1, 500) < 0 && errno != EINTR) break;
            if (wake_[0] >= 0 && (fds[1].revents & POLLIN)) {
                char drain[64];
                (void)!::read(wake_[0], drain, sizeof drain);
            }
        }
    }

    Display* display_;
    Window root_;
    std::vector<unsigned> lockVariants_;
    std::mutex mutex_;
    std::map<std::uint32_t, Grab> grabs_;
    Handler handler_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> broken_{false};
    int wake_[2] = {-1, -1};
};

}  // namespace

std::unique_ptr<Backend> makeX11Backend() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    Display* display = XOpenDisplay(name);
    if (!display) return nullptr;
    return std::make_unique<X11Backend>(display);
}

std::unique_ptr<Backend> makeDesktopBackend() {
    if (auto x11 = makeX11Backend()) return x11;
    return std::make_unique<InMemoryBackend>();
}

}  // namespace platform::hotkeys
