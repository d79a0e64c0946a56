#pragma once
// The process-wide pieces of the hub connection: the shared session and the offline switch.

#include <atomic>

#include "platform/http/HttpClient.h"

namespace vocalith {

class HubConnection {
public:
    HubConnection() = delete;

    // Made on first use with the proxies of the environment (read once), never replaced.
    static platform::http::HttpClient& session();

    // When true every network step refuses to run. Set before downloads start.
    static inline std::atomic<bool> offlineMode{false};
};

}  // namespace vocalith
