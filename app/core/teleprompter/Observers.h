#pragma once
// Change notification for the teleprompter's observable objects: views register a callback and
// redraw when it runs. Main thread only.

#include <cstddef>
#include <functional>
#include <map>

namespace ostrel {

class Observers {
public:
    using Token = std::size_t;
    Token add(std::function<void()> callback) {
        callbacks_.emplace(++last_, std::move(callback));
        return last_;
    }
    void remove(Token token) { callbacks_.erase(token); }
    void notify() const {
        // A callback may add or remove observers: walk a copy.
        auto callbacks = callbacks_;
        for (const auto& [token, callback] : callbacks) callback();
    }

private:
    std::map<Token, std::function<void()>> callbacks_;
    Token last_ = 0;
};

}  // namespace ostrel
