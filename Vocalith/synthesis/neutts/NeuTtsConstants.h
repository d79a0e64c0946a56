/*
 * Holds the fixed sizes, limits and name lists shared by the prompt, cache copy and sampling loop.
 */
#pragma once
// Published constants of the NeuTTS engine: model shapes, the codec and the default choices.

#include <string>
#include <vector>

namespace vocalith {

struct NeuTtsConstants {
    static constexpr int sampleRate = 24000;
    // Samples per codec code: 176 codes * 480 / 24000 = 3.52 seconds.
    static constexpr int hopLength = 480;
    static constexpr int codebookSize = 65536;
    static constexpr int prefillLength = 768;
    // Counts prompt and generated positions together, so a longer prompt leaves fewer steps for
    // speech.
    static constexpr int maxContext = 2048;
    // At 480 samples a code, 2000 codes are 40 seconds.
    static constexpr int maxCodecCodes = 2000;
    static constexpr float temperature = 1.0f;
    static constexpr int topK = 50;
    static constexpr int minNewTokens = 50;
    inline static const std::vector<std::string> speakers{"emily", "paul", "sophie", "steven"};
    inline static const std::vector<std::string> emotions{"angry", "disgusted", "fearful", "happy",
                                                          "neutral", "sad", "surprised"};
    inline static const std::string defaultSpeaker = "emily";
    inline static const std::string defaultEmotion = "neutral";
    static constexpr int layerCount = 28;
    static constexpr int kvHeads = 4;
    static constexpr int headDim = 128;
};

}  // namespace vocalith
