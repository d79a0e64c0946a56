#pragma once
// The non-model files of a NeuTTS repository for the tests: a byte-level tokenizer with the
// prompt's special tokens (speech ids from 300, as the stand-ins have them) and the four speaker
// references.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/chatterbox/ByteLevelBpe.h"
#include "Vocalith/synthesis/neutts/NeuTtsConstants.h"
#include "Vocalith/synthesis/neutts/NeuTtsPrompt.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith::test {

inline void writeNeuTtsSideFiles(const std::filesystem::path& folder) {
    nlohmann::json vocab = nlohmann::json::object();
    const auto chars = bytesToUnicode();
    for (int b = 0; b < 256; ++b) vocab[chars[static_cast<std::size_t>(b)]] = b;
    const auto added = nlohmann::json::array({{{"content", "<|TEXT_PROMPT_START|>"}, {"id", 256}},
                                              {{"content", "<|TEXT_PROMPT_END|>"}, {"id", 257}},
                                              {{"content", "<|SPEECH_GENERATION_START|>"}, {"id", 258}},
                                              {{"content", "<|SPEECH_GENERATION_END|>"}, {"id", 259}},
                                              {{"content", "<|speech_0|>"}, {"id", 300}}});
    testsupport::writeFile(folder / "tokenizer.json",
                           nlohmann::json{{"model", {{"vocab", vocab}, {"merges", nlohmann::json::array()}}},
                                          {"added_tokens", added}}
                               .dump());
    for (const auto& speaker : NeuTtsConstants::speakers)
        testsupport::writeFile(folder / ("samples/" + speaker + ".json"),
                               NeuTtsPrompt::SpeakerReference{{1, 2}, speaker}.encode());
}

}  // namespace vocalith::test
