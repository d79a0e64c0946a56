#pragma once
// One choice of a picker: what it shows and the value it stores.

#include <string>
#include <vector>

namespace ostrel {

template <class Tag>
struct Choice {
    std::string label;
    Tag tag;
    bool operator==(const Choice&) const = default;
};

}  // namespace ostrel
