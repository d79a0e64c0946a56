/*
 * Calls the text and audio functions of the front end from eight threads at once and checks that
 * every result equals the one a single thread got. The main thread computes most of the expected
 * values first, and the threads only read them. Each thread counts its differences in its own
 * slot, which the main thread reads after joining.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Vocalith/synthesis/frontend/AudioPostProcessor.h"
#include "Vocalith/synthesis/frontend/EnglishTextNormalizer.h"
#include "Vocalith/synthesis/frontend/LexwrightTextNormalizer.h"
#include "Vocalith/synthesis/frontend/SSMLTagParser.h"
#include "Vocalith/synthesis/frontend/SayAsInterpreter.h"

namespace vocalith {
namespace {

// Eight threads arrive together at the one-time patterns, the shared formatter and the library.
TEST(FrontEndConcurrentTest, StatelessEntriesFromEightThreads) {
    const std::string ssml = "On <say-as interpret-as='date'>12/25/2024</say-as> say <phoneme ph='t o'>to</phoneme>";
    const std::string english = "(iv) At 3:45 PM in the 1990s, 21st of 42";
    const auto expectedSsml = SSMLProcessor::process(ssml);
    const auto expectedEnglish = EnglishTextNormalizer::normalize(english);
    const auto expectedChunks = chunkTextForSynthesis("Hello world. This is a test.", 12, sentenceTerminatorSet(), false);
    std::vector<float> samples(2000);
    // A repeatable pattern between -0.5 and about 0.49; index 1 gives 37/101 - 0.5, about -0.134.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>((i * 37) % 101) / 101.0f - 0.5f;
    auto expectedSamples = samples;
    AudioPostProcessor::applyTtsPostProcessing(expectedSamples, 24000, -6, true);

    // The slots exist before any thread starts, so the vector never reallocates, and threads that
    // write to different int elements do not race.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                mismatches[t] += SSMLProcessor::process(ssml) != expectedSsml;
                mismatches[t] += EnglishTextNormalizer::normalize(english) != expectedEnglish;
                mismatches[t] += SayAsInterpreter::interpret("1234", "cardinal") != "one thousand two hundred thirty-four";
                mismatches[t] += LexwrightTextNormalizer::normalize("7", LexwrightTextNormalizer::Language::english) != "seven";
                mismatches[t] += chunkTextForSynthesis("Hello world. This is a test.", 12, sentenceTerminatorSet(), false) !=
                                 expectedChunks;
                // The chain works in place, so each round needs its own copy; the shared input
                // must stay unchanged for the other threads.
                auto copy = samples;
                AudioPostProcessor::applyTtsPostProcessing(copy, 24000, -6, true);
                mismatches[t] += copy != expectedSamples;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace vocalith
