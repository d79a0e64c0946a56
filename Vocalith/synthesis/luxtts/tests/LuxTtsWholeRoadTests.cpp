/*
 * Runs whole synthesis requests through the manager and compares the samples with those a Python
 * reference script computes for the same request. The fixture class writes the prompt samples and
 * a JSON request to files, runs the script, and reads back a one-line summary and a file of raw
 * floats. It borrows the G2P and tokenizer of the manager under test, which the test initializes
 * first. Each case then checks counts, samples and repeatability.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/synthesis/luxtts/LuxTtsManager.h"
#include "Vocalith/synthesis/luxtts/tests/LuxTtsHubFixture.h"
#include "Vocalith/synthesis/luxtts/tests/LuxTtsPassReference.h"
#include "platform/testsupport/Media.h"

using vocalith::LuxTtsManager;

namespace {

// The fake hub serves the repository; the manager fetches it, loads the stand-ins and speaks
// English text through the shipped lexicon in the voice of an espeak-ng prompt at 22,050 Hz.
class LuxTtsWholeRoadTest : public luxtts_test::LuxTtsHubTest {
protected:
    // The counts start at -1 so that a script that prints nothing cannot pass: the first
    // extraction fails, the later ones leave their targets alone, and no real frame count is
    // negative.
    struct Expected {
        std::vector<float> samples;
        std::string spanSizes;
        std::int64_t promptFrames = -1, generatedFrames = -1, featuresLength = -1;
    };

    // The NumPy transcription of the same request, from the prompt as the converter reads it.
    Expected transcription(LuxTtsManager& manager, const fs::path& prompt, const std::string& promptText,
                           const std::string& text, float speed, std::uint64_t seed) {
        // One second of the 22,050 Hz prompt becomes 24,000 mono samples here.
        const auto samples =
            vocalith::AudioConverter(platform::media::AudioFormat::standard(24000, 1)).resampleAudioFile(prompt);
        {
            // The inner block closes and so flushes the stream before the script opens the file.
            // The floats go out in the host's byte order with no header.
            std::ofstream out(dir / "road-prompt.f32", std::ios::binary);
            out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
        }
        const auto g2p = manager.englishG2p();
        const auto tokenizer = manager.store()->tokenizer();
        // The script gets token ids rather than text, so the comparison covers what follows
        // tokenization, not the ids themselves. The speed is a float widened to double, so 1.1f
        // travels as about 1.10000002 and both sides compute with the same value.
        nlohmann::json request = {{"seed", seed},
                                  {"speed", speed},
                                  {"promptIds", tokenizer->tokenIds(g2p.phonemize(promptText))},
                                  {"textIds", tokenizer->tokenIds(g2p.phonemize(text))}};
        std::vector<std::int64_t> pauseIds;
        for (const char* mark : {",", ".", ";", ":", "!", "?", "-"})
            if (tokenizer->tokenToId().count(mark)) pauseIds.push_back(tokenizer->tokenToId().at(mark));
        // Copied into the request before the space is added below; with the order reversed, a
        // space would count as a pause too. Marks the table lacks were left out, but the space has
        // to be there, since at() throws without it.
        request["pauseIds"] = pauseIds;
        pauseIds.push_back(tokenizer->tokenToId().at(" "));
        request["breakIds"] = pauseIds;
        testsupport::writeFile(dir / "road.json", request.dump());

        const auto run = testsupport::runProcess(
            {"/usr/bin/python3", testsupport::sourcePath("Vocalith/synthesis/luxtts/tests/luxtts_synth_reference.py").string(),
             "road", (dir / "road-prompt.f32").string(), (dir / "road-out.f32").string(), (dir / "road.json").string()});
        // An EXPECT, because gtest's ASSERT macros do not compile in a function that returns a
        // value.
        EXPECT_EQ(run.exitCode, 0) << run.output;
        Expected e;
        std::istringstream line(run.output);
        // Extraction splits at white space, so the span sizes have to arrive as one word, with
        // commas and no spaces.
        line >> e.spanSizes >> e.promptFrames >> e.generatedFrames >> e.featuresLength;
        const std::string bytes = testsupport::readFile(dir / "road-out.f32");
        // The division drops an incomplete float at the end of the file, and the resize has to
        // come before the memcpy, which fills existing elements.
        e.samples.resize(bytes.size() / sizeof(float));
        std::memcpy(e.samples.data(), bytes.data(), e.samples.size() * sizeof(float));
        return e;
    }
};

}  // namespace

TEST_F(LuxTtsWholeRoadTest, SpeechFromTheHubMatchesTheTranscriptionOfTheStandIns) {
    published();
    LuxTtsManager manager(models, "gpu");
    manager.initialize();
    const std::string promptText = "Thanks for joining the call today; let us begin with the budget.";
    // The prompt audio speaks the same string that is later passed as its transcript, so the two
    // agree.
    const auto prompt = testsupport::makeSpeech(dir / "prompt.wav", promptText, 22050);
    const struct {
        const char* name;
        std::string text;
        float speed;
        std::uint64_t seed;
        bool spans;
    } cases[] = {
        {"one pass", "Please send the minutes to everyone before Friday.", 1.0f, 42, false},
        {"several spans",
         "The quarterly review covered three topics. First, the hiring plan for the second half of the year, which "
         "adds four engineers and one designer. Second, the launch date, moved by two weeks to leave room for "
         "testing. Third, the travel budget, which stays as it was.",
         1.1f, 7, true},
    };
    for (const auto& c : cases) {
        const auto r = manager.synthesize(c.text, prompt, promptText, c.speed, c.seed, 3);
        const auto expected = transcription(manager, prompt, promptText, c.text, c.speed, c.seed);
        // A comma means more than one span. Without this check, a change in splitting could leave
        // the second case covering a single pass unnoticed.
        EXPECT_EQ(expected.spanSizes.find(',') != std::string::npos, c.spans) << c.name << " " << expected.spanSizes;
        EXPECT_EQ(r.sampleRate, 48000) << c.name;
        EXPECT_EQ(r.redraws, 0) << c.name;
        EXPECT_EQ(r.promptFrames, expected.promptFrames) << c.name;
        EXPECT_EQ(r.generatedFrames, expected.generatedFrames) << c.name;
        EXPECT_EQ(r.featuresLength, expected.featuresLength) << c.name;
        // Frame counts above must match exactly; samples get a tolerance, since two
        // implementations of the same arithmetic round differently.
        EXPECT_LT(luxtts_test::largestDifference(r.samples, expected.samples), 1e-5) << c.name;
        // The same seed, the same samples; another seed, others.
        EXPECT_EQ(manager.synthesize(c.text, prompt, promptText, c.speed, c.seed, 3), r) << c.name;
        EXPECT_NE(manager.synthesize(c.text, prompt, promptText, c.speed, c.seed + 1, 3).samples, r.samples) << c.name;
    }
}
