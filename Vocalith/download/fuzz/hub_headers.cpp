// Headers and bodies a hub answers with: "Retry-After", "Link", and the markup check of a body.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Vocalith/download/HubRequests.h"
#include "platform/core/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string value(reinterpret_cast<const char*>(data), size);
    platform::http::Response response;
    response.status = 503;
    response.headers = {{"Retry-After", value}, {"Link", value}};
    (void)vocalith::parseRetryAfter(response, std::chrono::system_clock::time_point{});
    (void)vocalith::parseRetryAfter(response);
    (void)vocalith::nextPageURL(response);
    (void)vocalith::looksLikeHTML(value);
    try {
        vocalith::rejectHTMLBody(value, "file");
    } catch (const platform::Error&) {
    }
    return 0;
}
