/*
 * Serves a tree from a map of elements and a list of applications, filled by the test and read
 * through the same interface as the real one. One mutex guards all state, and getters return
 * copies, so a test may change the tree while another thread walks it.
 */
#include "platform/accessibility/AccessibilityTree.h"

namespace platform::accessibility {

// Keeps one result per element, in order, with none for the unreadable.
std::vector<std::optional<Attributes>> AccessibilityTree::readMany(const std::vector<Element>& elements) {
    std::vector<std::optional<Attributes>> out;
    out.reserve(elements.size());
    for (const auto& e : elements) out.push_back(read(e));
    return out;
}

bool InMemoryAccessibilityTree::isEnabled() {
    std::lock_guard guard(mutex_);
    return enabled_;
}

std::vector<Application> InMemoryAccessibilityTree::applications() {
    std::lock_guard guard(mutex_);
    return apps_;
}

std::optional<Attributes> InMemoryAccessibilityTree::read(const Element& element) {
    std::lock_guard guard(mutex_);
    // Counted before the lookup, so failed reads count too.
    ++reads_;
    auto it = elements_.find(element);
    if (it == elements_.end()) return std::nullopt;
    return it->second;
}

void InMemoryAccessibilityTree::setEnabled(bool enabled) {
    std::lock_guard guard(mutex_);
    enabled_ = enabled;
}

void InMemoryAccessibilityTree::addApplication(Application app, Attributes rootAttributes) {
    std::lock_guard guard(mutex_);
    // Must precede the move of app, whose root is the key.
    elements_[app.root] = std::move(rootAttributes);
    apps_.push_back(std::move(app));
}

void InMemoryAccessibilityTree::set(const Element& element, Attributes attributes) {
    std::lock_guard guard(mutex_);
    // Replaces earlier content; no parent's child list is touched.
    elements_[element] = std::move(attributes);
}

std::size_t InMemoryAccessibilityTree::readCount() const {
    std::lock_guard guard(mutex_);
    return reads_;
}

}  // namespace platform::accessibility
