// One grammar member from the fuzzer's bytes, loaded as the grammar loader loads it and, when it
// loads, applied to short texts, by the search and in the composition's order. The bytes are one
// of:
//  - a gzip stream (1f 8b ...): a whole member;
//  - "@", an embedded member's file name and a line feed, then patches of 5 bytes and more (a
//    32-bit offset, a length, that many bytes) written over that member's decompressed bytes: real
//    grammars with a few bytes changed, which random bytes would never reach;
//  - anything else: the decompressed bytes of a member.
#include "textnorm/grammar/Engine.h"
#include "textnorm/grammar/Grammar.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace {

using namespace lexwright::fst;

// The decompressed embedded member of that name, read once.
const std::string* embedded(std::string_view file) {
    static std::map<std::string, std::string, std::less<>> members;
    if (auto it = members.find(file); it != members.end()) return &it->second;
    const ByteView member = embedded_member(file);
    if (!member.data) return nullptr;
    return &members.emplace(std::string(file), unpack_member(member).value_or("")).first->second;
}

void apply(const LoadResult& loaded) {
    if (!loaded.grammar) return;
    for (const char* text : {"12", "Dr. Lee 3.5 kg"}) {
        apply_grammar(*loaded.grammar, text);
        apply_grammar_as_composed(*loaded.grammar, text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (size >= 2 && data[0] == 0x1f && data[1] == 0x8b) {
        apply(try_load_grammar({data, size}));
    } else if (input.starts_with('@')) {
        const auto end = input.find('\n');
        if (end == std::string_view::npos) return 0;
        const std::string* member = embedded(input.substr(1, end - 1));
        if (!member || member->empty()) return 0;
        std::string bytes = *member;
        for (std::string_view patch = input.substr(end + 1); patch.size() >= 5;) {
            std::uint32_t offset;
            std::memcpy(&offset, patch.data(), 4);
            const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(patch[4]), patch.size() - 5);
            const std::size_t at = offset % bytes.size();
            bytes.replace(at, std::min(length, bytes.size() - at), patch.substr(5, length));
            patch.remove_prefix(5 + length);
        }
        apply(try_read_grammar(bytes));
    } else {
        apply(try_read_grammar(std::string(input)));
    }
    return 0;
}
