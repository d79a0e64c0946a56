// The manager on scripted stand-ins: its states, chunk limits by language, the silences between
// chunks and the summed duration, the silences it refuses, the second cut of chunks whose tagged
// form passes the models' 128 positions, and two managers on one models folder used at once.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <thread>

#include "Vocalith/synthesis/supertonic/Supertonic3Manager.h"
#include "Vocalith/synthesis/supertonic/Supertonic3TextChunker.h"
#include "Vocalith/synthesis/supertonic/Supertonic3UnicodeProcessor.h"
#include "Vocalith/synthesis/supertonic/tests/Supertonic3HubFixture.h"

namespace supertonic_test {
namespace {

using platform::ml::MLComputeUnits;
using vocalith::Supertonic3Manager;
using vocalith::Supertonic3Quantization;
using vocalith::Supertonic3VectorEstimator;
using VE = Supertonic3VectorEstimator;

// Runs the whole manager, from initialize to joined audio, against scripted models and checks both
// what it returns and what the models were given. A test gets a manager from ready(), which fills
// the models folder first, or builds its own, then synthesizes and reads the result or the
// recorder. The recorder is shared by the models of a test: faults are set before the call they
// shape, and counts are cleared between cases that count calls. Errors are compared by text or
// case, so a change of wording in the manager shows up here.
const std::string notInitialized = "Supertonic3 manager has not been initialized. Call initialize() first.";

// Adds to the hub fixture a manager that is ready to speak and a way to read back the text that
// reached the models.
class Supertonic3ManagerTest : public Supertonic3HubTest {
protected:
    // The repository is written only when the folder is missing, so a second call in one test
    // gives another manager on the same files instead of rewriting them under the first.
    std::shared_ptr<Supertonic3Manager> ready(VE option = VE::defaultEstimator()) {
        if (!fs::exists(models / "supertonic-3")) cached();
        auto manager = std::make_shared<Supertonic3Manager>(models, MLComputeUnits::cpuOnly, option);
        manager->initialize();
        return manager;
    }
    // The tagged texts the duration predictor was given, read back from their ids (the table maps
    // every scalar to itself).
    std::vector<std::u32string> taggedTexts() const {
        std::vector<std::u32string> texts;
        // The duration predictor runs once per chunk, so there is one text per chunk, in the order
        // of the calls.
        for (const auto& call : recorder.calls("DurationPredictor")) {
            std::u32string text;
            const auto& ids = call.at("text_ids").values;
            const auto& mask = call.at("text_mask").values;
            // The ids are padded to a fixed length, and the mask turns 0 where the text ends.
            // Stopping there keeps the padding ids out of the text.
            for (std::size_t i = 0; i < ids.size() && mask[i] > 0; ++i) text += static_cast<char32_t>(ids[i]);
            texts.push_back(text);
        }
        return texts;
    }
};

TEST_F(Supertonic3ManagerTest, SynthesisNeedsAnInitializedManager) {
    cached();
    Supertonic3Manager manager(models, MLComputeUnits::all);
    EXPECT_FALSE(manager.isAvailable());
    // The same call is made before initialize and after cleanup and must fail with the same
    // message: a cleaned-up manager behaves like one that was never initialized.
    EXPECT_EQ(failure([&] { manager.synthesize("Hello", "en", style()); }).description(), notInitialized);
    manager.initialize();
    EXPECT_TRUE(manager.isAvailable());
    EXPECT_FALSE(manager.synthesize("Hello", "en", style()).samples.empty());
    manager.cleanup();
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_EQ(failure([&] { manager.synthesize("Hello", "en", style()); }).description(), notInitialized);
    // A new store: the models load again.
    manager.initialize();
    EXPECT_FALSE(manager.synthesize("Hello", "en", style()).samples.empty());
}

TEST_F(Supertonic3ManagerTest, ASecondInitializeWhileReadyTouchesNothing) {
    const auto manager = ready();
    fs::remove_all(models);  // a new store would have to fetch everything, and could not
    manager->initialize();
    EXPECT_TRUE(manager->isAvailable());
    manager->cleanup();
    // Cleanup dropped the loaded models, so this initialize has to look for the files again. The
    // folder is gone and the fake hub has nothing published, so it ends as a failed download and
    // the manager stays unavailable.
    EXPECT_EQ(failure([&] { manager->initialize(); }).errorCase(), Supertonic3Error::Case::downloadFailed);
    EXPECT_FALSE(manager->isAvailable());
}

TEST_F(Supertonic3ManagerTest, BlankTextIsEmptyWithoutCallingAModel) {
    const auto manager = ready();
    for (const char* text : {"", "   \n  \n\t ", "\n\n"}) {
        EXPECT_EQ(failure([&] { manager->synthesize(text, "en", style()); }).description(),
                  "Supertonic3 received empty text after normalization.");
    }
    // The count covers all three texts: each was refused before the duration predictor, the first
    // model to run, was reached.
    EXPECT_EQ(modelCalls(), 0u);
}

// Three paragraphs give three chunks and two joins. At speed 1 the scripted durations of 1, 2 and
// 0.5 s become 44100, 88200 and 22050 samples.
TEST_F(Supertonic3ManagerTest, ChunksAreJoinedWithSilencesAndTheirDurationsSummed) {
    const auto manager = ready();
    recorder.faults.durations = {1.0f, 2.0f, 0.5f};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        float silence;
        // The silence in whole samples, cut down: 0.05 s x 44100 is 2205, while 0.00001 s x 44100
        // is 0.441 and gives none.
        std::size_t joinSamples;
        float added;  // what each join adds to the duration
    } cases[] = {
        {"0.05 s", 0.05f, 2205, 0.05f},
        {"none", 0.0f, 0, 0.0f},
        {"a negative one adds no samples but its duration", -0.5f, 0, -0.5f},
        {"a NaN one counts as none", nan, 0, 0.0f},
        {"less than a sample", 1e-5f, 0, 1e-5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the scripted durations from the first again. Without this the second case would
        // not get 1, 2 and 0.5 s.
        recorder.durationCalls = 0;
        const auto result = manager->synthesize("One.\n\nTwo.\n\nThree.", "en", style(), 2, 1.0f, c.silence);
        // The brackets follow the sum as it is made, each later chunk bringing its own duration
        // plus one silence, because float addition in another order can round differently and the
        // comparison is exact. With -0.5 s this is 1 + 1.5 + 0 = 2.5 s, although no sample is
        // removed.
        EXPECT_EQ(result.duration, 1.0f + (2.0f + c.added) + (0.5f + c.added));
        // For 0.05 s this is 154350 + 4410 = 158760 samples. It is an ASSERT because the indexing
        // below relies on the size.
        ASSERT_EQ(result.samples.size(), 44100u + 88200u + 22050u + 2 * c.joinSamples);
        for (std::size_t i = 0; i < c.joinSamples; ++i) {
            ASSERT_EQ(result.samples[44100 + i], 0.0f);
            // The second silence starts after the first chunk, the first silence and the second
            // chunk: 44100 + 2205 + 88200 = 134505 for 0.05 s.
            ASSERT_EQ(result.samples[44100 + c.joinSamples + 88200 + i], 0.0f);
        }
        // Every chunk's audio is there, each frame constant over its 3,072 samples: no silence before or after.
        EXPECT_NE(result.samples.front(), 0.0f);
        EXPECT_NE(result.samples.back(), 0.0f);
        EXPECT_NE(result.samples[44100 + c.joinSamples], 0.0f);
    }
}

// The two paragraphs matter, since a silence is needed only where chunks join. 48700 s is just too
// long: times 44100 it is 2,147,670,000 samples, past the 2,147,483,647 of a signed 32-bit count.
TEST_F(Supertonic3ManagerTest, ASilenceThatCannotBeMadeIsRefusedBeforeAnyModelRuns) {
    const auto manager = ready();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        float silence;
        const char* text;
    } cases[] = {{infinity, "inf"}, {-infinity, "-inf"}, {1e6f, "1000000.0"}, {48700.0f, "48700.0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(failure([&] { manager->synthesize("One.\n\nTwo.", "en", style(), 8, 1.0f, c.silence); }).description(),
                  std::string("Supertonic3 silence inference failed: silence duration ") + c.text +
                      " s is out of range");
    }
    EXPECT_EQ(modelCalls(), 0u);
}

TEST_F(Supertonic3ManagerTest, TheChunkLimitFollowsTheLanguageCode) {
    const auto manager = ready();
    // 64 characters: one chunk at 70, two at 57.
    std::string text;
    // 13 words of 4 letters and 12 spaces make 64. At a limit of 57 the first chunk can take 11
    // words (54 characters), as a twelfth would make 59.
    for (int word = 0; word < 13; ++word) text += std::string(word ? " " : "") + "abcd";
    ASSERT_EQ(text.size(), 64u);
    const struct {
        const char* language;
        std::size_t chunks;
    } cases[] = {{"en", 1}, {"de", 1}, {"ja", 2}, {"ko", 2}};
    for (const auto& c : cases) {
        recorder.clear();
        manager->synthesize(text, c.language, style(), 1, 1.0f);
        EXPECT_EQ(recorder.count("DurationPredictor"), c.chunks) << c.language;
    }
    // "JA" is no CJK code: cut at 70, then refused by the text processor.
    std::string available;
    // Builds the list as the error message prints it, so that a new language needs no change here.
    for (auto code : vocalith::Supertonic3Constants::availableLanguages)
        available += (available.empty() ? "" : ", ") + std::string(code);
    EXPECT_EQ(failure([&] { manager->synthesize(text, "JA", style(), 1, 1.0f); }).description(),
              "Supertonic3 unsupported language 'JA'. Available: " + available);
    // Chunking itself does not refuse an unknown code. It applies the limit of 70, and the error
    // comes only when the chunk is synthesized.
    EXPECT_EQ(Supertonic3Manager::chunksFor(text, "JA"), std::vector<std::string>{text});
}

// The chunk limit counts syllables, but the models see decomposed jamo between language tags. 57
// syllables become 171 jamo, and 14 words become 112 jamo plus 13 spaces, which the tags and a
// final period bring to 135. Both pass 128 although the first cut leaves them as one chunk.
TEST_F(Supertonic3ManagerTest, AChunkWhoseTaggedFormPassesTheModelsIsCutAgainAndReachesThemWhole) {
    const auto manager = ready();
    std::string syllables, words;
    for (int i = 0; i < 57; ++i) syllables += "\uD55C";  // 한, three jamo
    for (int i = 0; i < 14; ++i) words += std::string(i ? " " : "") + "\uD55C\uAD6D\uC5B4";  // 한국어: 3 + 3 + 2 jamo
    const struct {
        const char* name;
        std::string text;
        std::size_t jamo;
    } cases[] = {{"57 syllables, one word", syllables, 57 * 3}, {"14 words of 3 syllables", words, 14 * 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(vocalith::Supertonic3TextChunker::chunkText(c.text, 57).size(), 1u);  // one chunk of at most 57
        recorder.clear();
        manager->synthesize(c.text, "ko", style(), 1, 1.0f);
        std::size_t jamo = 0;
        const auto texts = taggedTexts();
        EXPECT_GE(texts.size(), 2u);
        for (const auto& tagged : texts) {
            EXPECT_TRUE(tagged.starts_with(U"<ko>") && tagged.ends_with(U"</ko>"));  // nothing cut off
            // Counts only the Hangul Jamo block, so tags, spaces and added punctuation do not
            // matter. The sum over all pieces must equal the input's count, which shows that the
            // second cut neither lost nor repeated a syllable.
            for (char32_t ch : tagged) jamo += ch >= 0x1100 && ch <= 0x11FF;
        }
        EXPECT_EQ(jamo, c.jamo);
    }
}

// For these texts a chunk of 70 characters stays far below 128 even with its tags, so the result
// must equal the plain chunker's, piece by piece.
TEST_F(Supertonic3ManagerTest, ChunksThatFitAreNotCutAgain) {
    const std::string text =
        "Dr. Smith arrived at the station late in the evening. He sat down, looked at the board, and waited for the "
        "last train of the day.\n\nMeanwhile the rain went on.";
    for (const char* language : {"en", "vi", "de"})
        EXPECT_EQ(Supertonic3Manager::chunksFor(text, language), vocalith::Supertonic3TextChunker::chunkText(text, 70));
    EXPECT_TRUE(Supertonic3Manager::chunksFor(" \n ", "en").empty());
}

TEST_F(Supertonic3ManagerTest, AnIndexerThatIsNoArrayFailsInitialize) {
    // The temporary stream is closed at the end of this statement, so the new content is on disk
    // before initialize reads it. The file is valid JSON, but an object.
    std::ofstream(cached() / "unicode_indexer.json") << R"({"a": 1})";
    Supertonic3Manager manager(models, MLComputeUnits::all);
    const auto error = failure([&] { manager.initialize(); });
    EXPECT_TRUE(error.description().starts_with("Supertonic3 unicode_indexer.json load failed: ")) << error.description();
    EXPECT_FALSE(manager.isAvailable());
}

TEST_F(Supertonic3ManagerTest, DownloadAndCreateReturnsNoManagerWhenTheDownloadFails) {
    std::shared_ptr<Supertonic3Manager> manager;
    const auto error = failure([&] { manager = Supertonic3Manager::downloadAndCreate(models, MLComputeUnits::all); });
    EXPECT_EQ(error.errorCase(), Supertonic3Error::Case::downloadFailed);
    // The error leaves the function before it returns, so the variable keeps its initial null.
    // Publishing the repository afterwards lets the same call succeed.
    EXPECT_EQ(manager, nullptr);
    published();
    manager = Supertonic3Manager::downloadAndCreate(models, MLComputeUnits::all);
    EXPECT_TRUE(manager->isAvailable());
}

// Two managers on one models folder, one of them cleaned up and initialised again while both
// synthesise: a synthesis either completes or fails with notInitialized.
TEST_F(Supertonic3ManagerTest, ConcurrentManagersShareOneFolderWhileOneCleansUp) {
    const auto a = ready();
    // The second manager has its own store and another estimator but reads the same folder. Only
    // the first one is cleaned up below.
    const auto b = ready(VE::dynamic(Supertonic3Quantization::int8));
    // ICU makes its shared break and normalisation data on first use, behind a once-flag that the
    // sanitizer cannot see (ICU is not instrumented): made here, before the threads start.
    a->synthesize("Hello there.\n\nAnd again.", "en", style(), 2, 1.0f);
    std::atomic<int> completed{0}, refused{0}, other{0};
    // Only Supertonic3Error is caught. Another exception would leave the thread and end the
    // process, so it cannot go unnoticed.
    auto speak = [&](const std::shared_ptr<Supertonic3Manager>& manager) {
        for (int i = 0; i < 6; ++i) {
            try {
                manager->synthesize("Hello there.\n\nAnd again.", "en", style(), 2, 1.0f);
                ++completed;
            } catch (const Supertonic3Error& e) {
                // The conditional picks one of the two counters, and the increment acts on that
                // one. Being not initialized is an expected outcome during a cleanup; every other
                // case must stay at zero.
                ++(e.errorCase() == Supertonic3Error::Case::notInitialized ? refused : other);
            }
        }
    };
    std::thread first(speak, a), second(speak, b), third(speak, a);
    std::thread churn([&] {
        for (int i = 0; i < 4; ++i) {
            a->cleanup();
            a->initialize();
        }
    });
    first.join();
    second.join();
    third.join();
    churn.join();
    EXPECT_EQ(other, 0);
    // Three threads with six calls each: every call must be counted as completed or refused.
    EXPECT_EQ(completed + refused, 18);
    // The last step of the churn thread is an initialize, so after the joins this manager must be
    // ready and able to speak.
    EXPECT_TRUE(a->isAvailable());
    EXPECT_FALSE(a->synthesize("Hello", "en", style()).samples.empty());
}

}  // namespace
}  // namespace supertonic_test
