/*
 * Routes key presses from a backend to actions by id. The handler posts a task carrying just the
 * id, and that task looks up the action when it runs, so a press still queued when its key is
 * unregistered finds nothing. The in-memory backend keeps its grabs under a mutex and calls the
 * handler on the caller's thread.
 */
#include "platform/hotkeys/HotKeys.h"

namespace platform::hotkeys {

HotKeys::HotKeys(std::unique_ptr<Backend> backend, Post post)
    : backend_(std::move(backend)), post_(std::move(post)) {}

HotKeys::~HotKeys() {
    unregisterAll();
    // The backend may still deliver until it is gone; its handler holds the shared state weakly.
    backend_.reset();
}

void HotKeys::registerKey(Key key, Action action) {
    if (!handlerInstalled_) {
        std::weak_ptr<Shared> weak = shared_;
        Post post = post_;
        backend_->setHandler([weak, post](std::uint32_t id) {
            post([weak, id] {
                auto shared = weak.lock();
                if (!shared) return;
                auto it = shared->actions.find(id);
                if (it == shared->actions.end()) return;
                // A copy: the action may unregister every key, itself included.
                Action action = it->second;
                action();
            });
        });
        handlerInstalled_ = true;
    }
    // The id is spent before the grab is tried: with 1 to 5 granted and 6 refused, the next key
    // gets 7.
    std::uint32_t id = nextID_++;
    if (!backend_->grab(key, id)) return;
    refs_.push_back(id);
    // A press arriving before this line is not lost, since its lookup waits for the posted task to
    // run on this thread.
    shared_->actions[id] = std::move(action);
}

void HotKeys::unregisterAll() {
    for (auto id : refs_) backend_->ungrab(id);
    refs_.clear();
    shared_->actions.clear();
}

std::vector<std::uint32_t> HotKeys::registeredIDs() const { return refs_; }

bool InMemoryBackend::grab(Key key, std::uint32_t id) {
    std::lock_guard lock(mutex_);
    if (heldElsewhere_.contains(key)) return false;
    for (const auto& [other, k] : grabs_)
        if (k == key) return false;
    grabs_[id] = key;
    return true;
}

void InMemoryBackend::ungrab(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    grabs_.erase(id);
}

void InMemoryBackend::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void InMemoryBackend::holdElsewhere(Key key) {
    std::lock_guard lock(mutex_);
    heldElsewhere_.insert(key);
}

bool InMemoryBackend::press(Key key) {
    Handler handler;
    std::uint32_t id = 0;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [i, k] : grabs_)
            if (k == key) id = i;
        // Zero can mean no match because HotKeys numbers from 1.
        if (id == 0 || !handler_) return false;
        handler = handler_;
    }
    // Runs a copy with the mutex released, so a handler may grab or ungrab without deadlock.
    handler(id);
    return true;
}

void InMemoryBackend::deliver(std::uint32_t id) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
    }
    if (handler) handler(id);
}

}  // namespace platform::hotkeys
