/*
 * Holds the fixed numbers and language sets of two engines side by side, so code picks an engine's
 * limits by naming its struct. Nothing here runs, but many values are tied to each other by
 * arithmetic, so changing one can mean changing its partners. ChatterboxError prints the supported
 * set, while ChatterboxFlowStage keeps its own copies of the harmonic count and the samples per
 * frame, which must stay equal to these.
 */
#pragma once
// Published constants of the two Chatterbox engines: model shapes, special tokens and the
// recommended sampling values.

#include <set>
#include <string>

namespace vocalith {

// kvHeads x headDim gives hiddenSize: 16 x 64 = 1024. Speech ids run from 0 to 6560, and the start
// and stop tokens take the next two.
struct ChatterboxConstants {
    static constexpr int hiddenSize = 1024;
    static constexpr int textVocabSize = 2454;
    static constexpr int outputVocabSize = 8194;
    static constexpr int prefillLength = 256;
    static constexpr int maxContext = 1024;
    static constexpr int melFrameBucket = 1000;
    static constexpr int sampleRate = 24000;
    static constexpr int samplesPerMelFrame = 480;
    static constexpr int layerCount = 30;
    static constexpr int kvHeads = 16;
    static constexpr int headDim = 64;
    static constexpr int condLength = 34;
    static constexpr int startTextToken = 255;
    static constexpr int stopTextToken = 0;
    static constexpr int startSpeechToken = 6561;
    static constexpr int stopSpeechToken = 6562;
    static constexpr int speechVocabSize = 6561;
    // Shared by the voice's prompt tokens and the generated ones; at two mel frames a token, 500
    // tokens fill melFrameBucket's 1000.
    static constexpr int flowTokenBucket = 500;
    static constexpr int hiftHarmonics = 9;
    static constexpr float cfgWeight = 0.5f;
    static constexpr float temperature = 0.8f;
    static constexpr float repetitionPenalty = 2.0f;
    static constexpr float minP = 0.05f;
    static constexpr float topP = 1.0f;
    static constexpr int maxNewTokens = 1000;
    // No code stands both here and in unsupportedLanguages.
    inline static const std::set<std::string> supportedLanguages{
        "ar", "da", "de", "el", "en", "es", "fi", "fr", "hi", "it", "ms", "nl", "no", "pl", "pt", "sv", "sw", "tr"};
    inline static const std::set<std::string> unsupportedLanguages{"zh", "ja", "he", "ko", "ru"};
    inline static const std::string defaultLanguage = "en";
    inline static const std::string defaultVoice = "default";
};

// The head relation holds here too: 12 x 64 = 768.
struct ChatterboxNanoConstants {
    static constexpr int hiddenSize = 768;
    static constexpr int textVocabSize = 50276;
    // The 6561 speech ids plus start and stop.
    static constexpr int outputVocabSize = 6563;
    static constexpr int melFrameBucket = 1000;
    static constexpr int sampleRate = 24000;
    static constexpr int samplesPerMelFrame = 480;
    static constexpr int prefillLength = 512;
    static constexpr int maxContext = 1536;
    static constexpr int layerCount = 12;
    static constexpr int kvHeads = 12;
    static constexpr int headDim = 64;
    static constexpr int startSpeechToken = 6561;
    static constexpr int stopSpeechToken = 6562;
    static constexpr int speechVocabSize = 6561;
    static constexpr int silenceToken = 4299;
    static constexpr int silenceTokenCount = 3;
    static constexpr int flowTokenBucket = 500;
    static constexpr int hiftHarmonics = 9;
    static constexpr float temperature = 0.8f;
    static constexpr int topK = 1000;
    static constexpr float topP = 0.95f;
    static constexpr float repetitionPenalty = 1.2f;
    // Fits behind a full prefill: 512 + 1000 = 1512, below maxContext's 1536.
    static constexpr int maxNewTokens = 1000;
    inline static const std::string defaultVoice = "default";
};

}  // namespace vocalith
