// A hub's directory listing: the first line of the input is the "Link" header of every page, the
// rest the page's JSON body, answered for every directory and page the lister asks for.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/download/HFTreeLister.h"
#include "platform/core/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto newline = input.find('\n');
    std::string link(newline == std::string_view::npos ? std::string_view() : input.substr(0, newline));
    std::string body(newline == std::string_view::npos ? input : input.substr(newline + 1));
    int pages = 0;
    auto fetch = [&](const std::string&) {
        vocalith::HFTreeLister::Page page;
        page.response.status = 200;
        // A lister that asks for ever more pages is a fault the fuzzer should report, not a hang.
        if (++pages > 100000) __builtin_trap();
        page.body = body;
        if (!link.empty()) page.response.headers.emplace_back("Link", link);
        return page;
    };
    try {
        vocalith::HFTreeLister::listFiles("owner/repo", "main", "", [](const std::string&, bool) { return true; },
                                          fetch);
    } catch (const platform::Error&) {
    }
    return 0;
}
