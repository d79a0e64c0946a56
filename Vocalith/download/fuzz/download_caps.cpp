// The size handling of the download helpers: a cap, an announced length and resume offset, a
// "Content-Range" value and a run of body pieces, all chosen by the input. What is kept never
// passes the cap, whatever the sizes and however they overflow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Vocalith/download/CappedTransfer.h"
#include "Vocalith/download/StreamingDownloadDelegate.h"
#include "platform/core/Error.h"

namespace {

std::int64_t take64(const std::uint8_t*& data, std::size_t& size) {
    std::uint64_t v = 0;
    const std::size_t n = size < 8 ? size : 8;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return static_cast<std::int64_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Small caps are the interesting ones: keep most of them within a few pieces.
    const std::int64_t raw = take64(data, size);
    const std::int64_t max = (raw & 1) ? raw >> 1 : (raw >> 1) % 100000;
    const std::int64_t announced = take64(data, size);
    const std::int64_t base = take64(data, size);
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, '\n', size));
    const std::size_t rangeLength = end ? std::size_t(end - data) : size;
    platform::http::Response response;
    response.status = 206;
    response.expectedContentLength = announced;
    response.headers = {{"Content-Range", std::string(reinterpret_cast<const char*>(data), rangeLength)}};
    (void)vocalith::contentRangeStart(response);
    data += rangeLength;
    size -= rangeLength;

    vocalith::DownloadUtils::BodyCap cap("f", max);
    try {
        cap.checkAnnounced(response, base);
    } catch (const platform::Error&) {
    }
    while (size >= 3) {
        std::size_t piece = std::size_t(data[0]) | std::size_t(data[1]) << 8 | std::size_t(data[2]) << 16;
        if (data[0] == 0xff) piece = ~std::size_t(0) - piece;  // sizes near the top of the range
        data += 3;
        size -= 3;
        try {
            cap.add(piece);
        } catch (const platform::Error&) {
            break;
        }
        if (cap.taken() > (max > 0 ? max : 0)) std::abort();
    }
    return 0;
}
