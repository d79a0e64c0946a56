/*
 * Publishes a small model set on the hub fixture and runs ParakeetLanguageModels against it:
 * download, presence check, load and removal. SetUp writes the set to disk and uploads it file by
 * file, and each test then works under the Models folder of its temporary directory. Models live
 * in a folder named after the repository, next to a custom folder the caller passes, so several
 * tests change one and check the other. Log lines and recorded requests show which path was taken.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/recognition/asr/AsrModelsError.h"
#include "Vocalith/recognition/asr/ParakeetLanguageModels.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using platform::log::Type;
using vocalith::test::catchError;
namespace fs = std::filesystem;

namespace {

// A family laid out like the v2 set, with a full-precision encoder beside the 8-bit one.
ParakeetLanguageModelConfig family(bool withJoint, bool twoEncoders) {
    ParakeetLanguageModelConfig f;
    f.blankId = 1024;
    f.repo = Repo::parakeetV2;
    f.displayName = "Stand-in";
    f.loggerCategory = "StandInFamily";
    f.preprocessorFileName = "Preprocessor.mlmodelc";
    f.encoderFileName = "Encoder.mlmodelc";
    f.decoderFileName = "Decoder.mlmodelc";
    f.vocabularyFileName = "parakeet_vocab.json";
    // Leaving the joint name unset is what makes the family one without a joint model.
    if (withJoint) f.jointFileName = "JointDecision.mlmodelc";
    // The flag and the file name are set together, so a family never announces a second encoder
    // without naming it.
    f.hasFP32Encoder = twoEncoders;
    if (twoEncoders) f.fp32EncoderFileName = "EncoderFp32.mlmodelc";
    return f;
}

class LanguageModelSets : public test::HubTest {
protected:
    // The base set-up must run first, since the hub and the folder are used right after it. The
    // scripts share the 1024 blank id with family(), so the joint table fits the configuration.
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);
        testkit::StandInScripts scripts;
        scripts.prefix = "family";
        scripts.joint = std::make_shared<testkit::ScriptedJointTable>(1024);
        scripts.registerAll();
        const fs::path source = dir / "published";
        testkit::writeParakeetModelSet(source, AsrModelVersion::v2, scripts, {{5, "five"}});
        // The second encoder is a copy under another name, so the tests tell the two apart by file
        // name and log line, not by results.
        fs::copy(source / "Encoder.mlmodelc", source / "EncoderFp32.mlmodelc", fs::copy_options::recursive);
        for (const auto& e : fs::recursive_directory_iterator(source))
            if (e.is_regular_file())
                hub.writeFile("Quenmar/parakeet-tdt-0.6b-v2-coreml", fs::relative(e.path(), source).generic_string(),
                              testsupport::readFile(e.path()));
    }
    // Looks for an exact message under the family's own logger category; the same text from
    // another category does not count.
    bool logged(const std::string& text) const {
        for (const auto& e : log.entries())
            if (e.category == "StandInFamily" && e.message == text) return true;
        return false;
    }
    fs::path root() const { return dir / "Models"; }
    fs::path repoFolder() const { return root() / "parakeet-tdt-0.6b-v2"; }
};

}  // namespace

TEST_F(LanguageModelSets, LoadsTheChosenEncoderAndTheJointWhenNamed) {
    // With one encoder the log calls it the default. With two, the int8 flag chooses between them.
    struct Row {
        bool joint, twoEncoders, int8;
        const char* loadedLine;
    } rows[] = {
        {false, false, false, "Loaded preprocessor, encoder (default), decoder"},
        {true, true, false, "Loaded preprocessor, encoder (fp32), decoder, and joint"},
        {true, true, true, "Loaded preprocessor, encoder (int8), decoder, and joint"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.loadedLine);
        // The rows share one log, so without clearing it the success line of an earlier row would
        // satisfy the check of a later one.
        log.sink().clear();
        const auto f = family(r.joint, r.twoEncoders);
        const auto set = ParakeetLanguageModels::downloadAndLoad(f, repoFolder(), r.int8);
        EXPECT_TRUE(set.preprocessor && set.encoder && set.decoder);
        EXPECT_EQ(set.joint != nullptr, r.joint);
        EXPECT_EQ(set.blankId, 1024);
        EXPECT_EQ(set.vocabulary.size(), 1024u);
        EXPECT_EQ(set.vocabulary.at(5), "five");
        EXPECT_TRUE(logged(r.loadedLine));
        EXPECT_TRUE(logged("Successfully loaded Stand-in models with 1024 tokens"));
    }
    EXPECT_TRUE(fs::exists(repoFolder() / "EncoderFp32.mlmodelc"));
}

TEST_F(LanguageModelSets, OneFolderForModelsVocabularyPresenceAndRemoval) {
    const auto f = family(true, true);
    const fs::path custom = root() / "custom";
    // These two files sit in the custom folder itself, where they must be neither read as the
    // vocabulary nor deleted.
    testsupport::writeFile(custom / "parakeet_vocab.json", R"(["stale"])");
    testsupport::writeFile(custom / "notes.txt", "mine");
    EXPECT_FALSE(ParakeetLanguageModels::modelsExist(f, custom));

    // The call returns the folder it was given, although the files land in the sibling repository
    // folder.
    EXPECT_EQ(ParakeetLanguageModels::download(f, custom, true, true), custom);
    EXPECT_TRUE(ParakeetLanguageModels::modelsExist(f, custom));
    EXPECT_EQ(ParakeetLanguageModels::load(f, custom, true).vocabulary.size(), 1024u);  // not the stale one

    // Either encoder is enough; neither is not.
    fs::remove_all(repoFolder() / "Encoder.mlmodelc");
    EXPECT_TRUE(ParakeetLanguageModels::modelsExist(f, custom));
    fs::remove_all(repoFolder() / "EncoderFp32.mlmodelc");
    EXPECT_FALSE(ParakeetLanguageModels::modelsExist(f, custom));

    ParakeetLanguageModels::download(f, custom, true, true);
    log.sink().clear();
    // Requests from the restoring download are dropped, so the empty list below speaks for the
    // second download alone.
    hub.clearRequests();
    ParakeetLanguageModels::download(f, custom);
    EXPECT_TRUE(logged("Stand-in models already present at: " + custom.string()));
    EXPECT_TRUE(hub.requests().empty());

    // An extra file in the repository folder reveals whether the forced download clears that
    // folder first.
    testsupport::writeFile(repoFolder() / "leftover.bin", "x");
    ParakeetLanguageModels::download(f, custom, true, false, true);
    EXPECT_FALSE(fs::exists(repoFolder() / "leftover.bin"));
    EXPECT_EQ(testsupport::readFile(custom / "notes.txt"), "mine");
    // Requests for files prove that the set was fetched again, not just found on disk.
    EXPECT_GT(requestsTo("/resolve/"), 0u);
}

TEST_F(LanguageModelSets, VocabularyShapes) {
    const auto f = family(true, false);
    ParakeetLanguageModels::download(f, repoFolder());
    // The vocabulary is replaced after the download, and load reads it from disk. Key "x" is not a
    // number and is dropped, while "+1" is read as 1.
    testsupport::writeFile(repoFolder() / "parakeet_vocab.json", R"({"0": "a", "x": "b", "+1": "c"})");
    const auto set = ParakeetLanguageModels::load(f, repoFolder(), true);
    EXPECT_EQ(set.vocabulary, (std::map<std::int64_t, std::string>{{0, "a"}, {1, "c"}}));

    // A bare number is valid JSON but neither accepted shape, so this reaches the format error and
    // not a syntax error.
    testsupport::writeFile(repoFolder() / "parakeet_vocab.json", "42");
    auto e = catchError<AsrModelsError>([&] { ParakeetLanguageModels::load(f, repoFolder(), true); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message(), "Failed to parse vocab.json - expected array or dictionary format");

    fs::remove(repoFolder() / "parakeet_vocab.json");
    e = catchError<AsrModelsError>([&] { ParakeetLanguageModels::load(f, repoFolder(), true); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorCase(), AsrModelsError::Case::modelNotFound);
    // The error names vocab.json even though the configured file is parakeet_vocab.json.
    EXPECT_EQ(e->message(), "vocab.json");
}
