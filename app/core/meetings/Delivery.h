#pragma once

#include <optional>
#include <string>

#include "app/core/foundation/Date.h"

namespace ostrel {

// One delivery of one webhook event to one integration, as a meeting keeps it.
struct Delivery {
    std::string integration;           // the integration's name at that time
    std::string event;                 // the event's raw string
    Date at;                           // when the delivery ended, after its last attempt
    std::optional<int> status;         // HTTP status of the last answer
    std::optional<std::string> error;  // none when an answer came

    bool operator==(const Delivery&) const = default;
};

}  // namespace ostrel

template <>
struct std::hash<ostrel::Delivery> {
    std::size_t operator()(const ostrel::Delivery& d) const noexcept;
};
