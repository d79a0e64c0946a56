// The byte-level BPE tokenizers on long text: the input's first byte says how many times (times
// 256) the rest is repeated, up to 64 KB, so one short input becomes a word of tens of thousands
// of letters. The Nano and NeuTTS tokenizers encode it with a merge table whose rules chain into
// long symbols, and the merge itself runs on the text's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Vocalith/synthesis/chatterbox/ByteLevelBpe.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxNanoTokenizer.h"
#include "Vocalith/synthesis/neutts/NeuTtsBpeTokenizer.h"

namespace {

// Rules that merge runs of "a", "b" and "ab" into ever longer symbols, each in the vocabulary.
struct Tables {
    std::string vocab = "{", merges = "#version: 0.2\n", json;
    Tables() {
        const auto chars = vocalith::bytesToUnicode();
        for (int b = 0; b < 256; ++b) {
            const std::string& c = chars[static_cast<std::size_t>(b)];
            vocab += "\"" + (c == "\"" || c == "\\" ? "\\" + c : c) + "\": " + std::to_string(b) + ",";
        }
        std::string mergesJson;
        int id = 256;
        for (const std::string unit : {"a", "b", "ab"}) {
            std::string run = unit;
            for (int k = 0; k < 10; ++k, ++id) {
                merges += run + " " + run + "\n";
                mergesJson += "\"" + run + " " + run + "\",";
                run += run;
                vocab += "\"" + run + "\": " + std::to_string(id) + ",";
            }
        }
        merges += "a b\n";
        mergesJson += "\"a b\"";
        vocab += "\"ab\": " + std::to_string(id) + "}";
        json = "{\"model\": {\"vocab\": " + vocab + ", \"merges\": [" + mergesJson + "]}}";
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Tables tables;
    static const vocalith::ChatterboxNanoTokenizer nano(
        {"vocab.json", tables.vocab, "merges.txt", tables.merges, "added_tokens.json", "{}"});
    static const auto neutts = vocalith::NeuTtsBpeTokenizer::fromJson(tables.json);
    static const auto ranks = vocalith::ChatterboxNanoTokenizer::parseMerges(tables.merges);
    static const auto byteChars = vocalith::bytesToUnicode();
    if (size == 0) return 0;
    const std::string_view unit(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (unit.empty()) return 0;
    const std::size_t times = std::max<std::size_t>(1, std::size_t{data[0]} * 256 / unit.size());
    std::string text;
    for (std::size_t i = 0; i < times && text.size() < 65536; ++i) text += unit;
    (void)nano.encode(text);
    (void)neutts.encode(text);
    (void)vocalith::bpeMerge(vocalith::byteLevelSymbols(text, byteChars), ranks);
    return 0;
}
