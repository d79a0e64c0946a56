// Session files are written by another program and may be cut off or damaged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/core/detection/BrowserSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto tabs = ostrel::parseSessionFile(std::string_view(reinterpret_cast<const char*>(data), size));
    if (tabs)
        for (const auto& tab : *tabs) (void)(tab.url.size() + tab.title.size());
    return 0;
}
