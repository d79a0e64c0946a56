// The streaming Sortformer model declares its context sizes in its creator-defined metadata, which
// comes with a downloaded model. Input: "key=value" lines, the metadata's entries. Any entries
// must give five checked integers or nothing, never a crash.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "Vocalith/diarization/sortformer/SortformerModels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 14)) return 0;  // metadata is a few dozen bytes; bounds time and memory
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string> entries;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        const auto eq = line.find('=');
        if (eq != std::string_view::npos) entries[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    const auto config = vocalith::SortformerModels::parseEmbeddedConfig(entries);
    if (config) {
        // A parsed configuration names every size, each as digits with at most a sign in front.
        for (const char* key : {"chunk_len", "chunk_left_context", "chunk_right_context", "fifo_len", "spkcache_len"}) {
            const auto found = entries.find(key);
            if (found == entries.end() || found->second.empty()) __builtin_trap();
            const auto& v = found->second;
            const std::size_t first = v[0] == '+' || v[0] == '-' ? 1 : 0;
            if (v.size() <= first || v.find_first_not_of("0123456789", first) != std::string::npos) __builtin_trap();
        }
        const auto again = std::to_string(config->fifoLen);
        if (again.empty()) __builtin_trap();
    }
    return 0;
}
