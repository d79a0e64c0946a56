#pragma once
// Other applications' user interfaces as their accessibility trees, read only: this layer has no
// operation that changes anything in another application. AtspiTree reads the desktop's AT-SPI
// bus; InMemoryAccessibilityTree serves tests.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::accessibility {

// One element of a tree: the bus name of its application and its object path.
struct Element {
    std::string bus;
    std::string path;
    bool operator==(const Element&) const = default;
    auto operator<=>(const Element&) const = default;
};

// The roles the callers tell apart; every other role is `other`.
enum class Role { other, application, window, webArea, button, menuBar };

struct Attributes {
    Role role = Role::other;
    std::optional<std::string> name;     // the title or label
    std::optional<std::string> description;
    std::optional<std::vector<Element>> children;  // none when they cannot be read
    bool operator==(const Attributes&) const = default;
};

struct Application {
    Element root;
    int processId = 0;
    std::string name;
    bool operator==(const Application&) const = default;
};

class AccessibilityTree {
public:
    virtual ~AccessibilityTree() = default;
    // Whether applications expose their trees: the desktop's accessibility is switched on
    // and its bus can be reached. The counterpart of being trusted with accessibility.
    virtual bool isEnabled() = 0;
    // The applications on the accessibility bus now; empty when it cannot be read.
    virtual std::vector<Application> applications() = 0;
    // The role, name, description and children of an element in one step; none when the
    // element cannot be read (gone, or its application does not answer).
    virtual std::optional<Attributes> read(const Element& element) = 0;
    // read() of each element, in order; the real tree asks for all of them at once.
    virtual std::vector<std::optional<Attributes>> readMany(const std::vector<Element>& elements);
};

// The desktop's AT-SPI bus. Safe to call from any thread; each call waits at most the time-out.
std::unique_ptr<AccessibilityTree> makeAtspiTree(int timeoutMilliseconds = 1000);

// In memory, for tests. Counts reads, so tests can see how much a walk looked at.
class InMemoryAccessibilityTree : public AccessibilityTree {
public:
    bool isEnabled() override;
    std::vector<Application> applications() override;
    std::optional<Attributes> read(const Element& element) override;

    void setEnabled(bool enabled);
    void addApplication(Application app, Attributes rootAttributes);
    // Adds `attributes` as the element's content; a missing element cannot be read.
    void set(const Element& element, Attributes attributes);
    std::size_t readCount() const;

private:
    mutable std::mutex mutex_;
    bool enabled_ = true;
    std::vector<Application> apps_;
    std::map<Element, Attributes> elements_;
    std::size_t reads_ = 0;
};

}  // namespace platform::accessibility
