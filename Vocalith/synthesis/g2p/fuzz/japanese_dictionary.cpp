// A Japanese dictionary folder made from one input: four little-endian 32-bit lengths, then
// "sys.dic", "unk.dic", "char.bin" and "matrix.bin" cut from the rest in that order (the last takes
// what remains). A dictionary that passes its checks is walked with a few texts, one of them long:
// whatever the dictionary holds, the lattice's bounds keep each text's cost linear in its length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "Vocalith/synthesis/g2p/japanese/JapaneseMecabDictionary.h"
#include "Vocalith/synthesis/g2p/japanese/JapaneseTokenizer.h"
#include "platform/core/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vocalith::JapaneseMappedFile;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.size() < 12) return 0;
    std::string parts[4];
    std::size_t at = 12;
    for (int k = 0; k < 3; ++k) {
        std::uint32_t length;
        std::memcpy(&length, input.data() + 4 * k, 4);
        const std::size_t n = std::min<std::size_t>(length, input.size() - at);
        parts[k] = std::string(input.substr(at, n));
        at += n;
    }
    parts[3] = std::string(input.substr(at));
    try {
        vocalith::validateCharBin(parts[2]);
        vocalith::validateMatrixBin(parts[3]);
    } catch (const platform::Error&) {
    }
    try {
        auto dictionary = std::make_shared<const vocalith::JapaneseMecabDictionary>(
            JapaneseMappedFile::fromBytes(parts[0]), JapaneseMappedFile::fromBytes(parts[1]),
            JapaneseMappedFile::fromBytes(parts[2]), JapaneseMappedFile::fromBytes(parts[3]));
        const vocalith::JapaneseTokenizer tokenizer(dictionary);
        for (const char* text : {"東京都に住んでいます", "コーヒーを飲みました。", "abc 123", "\xff\xfe", "😀ア"}) {
            for (const auto& word : tokenizer.tokenize(text)) (void)word;
            const std::string_view t(text);
            for (const auto& e : dictionary->system().lookup(t, 0, t.size())) (void)dictionary->system().features(e.featureOffset);
        }
        for (const auto& name : dictionary->categoryNames()) (void)dictionary->unknown().exactLookup(name);
        std::string longText;
        for (int k = 0; k < 100; ++k) longText += "あああ東京ア1 ";
        (void)tokenizer.tokenizePath(longText);
    } catch (const platform::Error&) {
    }
    return 0;
}
