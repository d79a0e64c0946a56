#pragma once
// System-wide hot keys with the modifiers Control and Alt, so the teleprompter can be driven while
// another application has the keyboard. Every registration takes the next id (ids are never
// reused in a run); a press reaches the backend's thread, which hands the id to the main thread,
// where the action registered under it, if any, runs. Main thread only, except the backend.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace platform::hotkeys {

enum class Key { space, up, down, left, right, x };

// Where key combinations are grabbed: the X server, or memory (tests, and sessions without X).
class Backend {
public:
    using Handler = std::function<void(std::uint32_t id)>;
    virtual ~Backend() = default;
    // Takes Control+Alt+key for `id`; false when it cannot (another client holds it).
    virtual bool grab(Key key, std::uint32_t id) = 0;
    virtual void ungrab(std::uint32_t id) = 0;
    // Called with the id of every press, on any thread. Set once, before the first grab.
    virtual void setHandler(Handler handler) = 0;
};

class HotKeys {
public:
    // Runs a task on the main thread, later.
    using Post = std::function<void(std::function<void()>)>;
    using Action = std::function<void()>;

    HotKeys(std::unique_ptr<Backend> backend, Post post);
    ~HotKeys();
    HotKeys(const HotKeys&) = delete;
    HotKeys& operator=(const HotKeys&) = delete;

    // Registers Control+Alt+key. A key that cannot be grabbed is left out silently; its id is used
    // up all the same.
    void registerKey(Key key, Action action);
    // Releases every key and forgets every action; the ids go on growing.
    void unregisterAll();

    std::uint32_t nextID() const noexcept { return nextID_; }
    // The ids that hold an action now, in registration order.
    std::vector<std::uint32_t> registeredIDs() const;

private:
    struct Shared {
        std::map<std::uint32_t, Action> actions;  // main thread only
    };
    std::unique_ptr<Backend> backend_;
    Post post_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::vector<std::uint32_t> refs_;
    bool handlerInstalled_ = false;
    std::uint32_t nextID_ = 1;
};

// Grabs nothing on any server: keys are held in memory and pressed by calling press().
class InMemoryBackend : public Backend {
public:
    bool grab(Key key, std::uint32_t id) override;
    void ungrab(std::uint32_t id) override;
    void setHandler(Handler handler) override;

    // Makes a key unavailable, as when another application holds it.
    void holdElsewhere(Key key);
    // Delivers a press of Control+Alt+key, as the X server would; false when no grab holds it.
    bool press(Key key);
    // Delivers an arbitrary id (a stale one, say).
    void deliver(std::uint32_t id);

private:
    std::mutex mutex_;
    Handler handler_;
    std::map<std::uint32_t, Key> grabs_;
    std::set<Key> heldElsewhere_;
};

// The X11 backend on the display in $DISPLAY, listening on a thread of its own; none when there
// is no X display (a Wayland-only session, or none at all).
std::unique_ptr<Backend> makeX11Backend();

// The X11 backend where an X display is reachable, else the in-memory one (no global keys).
std::unique_ptr<Backend> makeDesktopBackend();

}  // namespace platform::hotkeys
