/*
 * Checks the classifier from its byte encoding up to loading a downloaded model. The input and
 * output tests call the static functions directly, so they need no model. The scoring and package
 * tests load scripted models from a temporary folder, and the cache tests fetch one from a local
 * hub. Refusals are compared by exact error, because which check speaks first is part of what is
 * tested.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "ClassifierStandIns.h"
#include "Vocalith/recognition/classifier/CuaS1FormsError.h"
#include "Vocalith/recognition/classifier/CuaS1FormsManager.h"
#include "Vocalith/recognition/classifier/CuaS1FormsPackage.h"
#include "Vocalith/testkit/HubFixture.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using namespace classifier_test;
using testsupport::catchError;
namespace fs = std::filesystem;
using Manager = CuaS1FormsManager;
using Units = platform::ml::MLComputeUnits;

namespace vocalith {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the error's own
// namespace. Failed comparisons then show the description.
void PrintTo(const CuaS1FormsError& e, std::ostream* os) { *os << e.description(); }
}  // namespace vocalith

namespace {

// When nothing is thrown the failure is recorded first, and the fallback value merely lets the
// caller's comparison run. A test that expects emptyContext therefore still fails.
CuaS1FormsError errorOf(const std::function<void()>& f) {
    const auto e = catchError<CuaS1FormsError>(f);
    if (!e) ADD_FAILURE() << "no CuaS1FormsError";
    return e.value_or(CuaS1FormsError::emptyContext());
}

std::vector<std::string> optionsOf(std::size_t n) {
    std::vector<std::string> options;
    for (std::size_t i = 0; i < n; ++i) options.push_back("option " + std::to_string(i));
    return options;
}

// The script and the fixture hold the same `fixed` object, so answer() affects a manager that is
// already loaded. Until answer() is called, the script compares option bytes with the context.
class Classifier : public ::testing::Test {
protected:
    void SetUp() override {
        registerClassifier("classifier-stand-in", fixed);
        writeClassifier(dir / "model.mlmodelc", "classifier-stand-in");
        manager = Manager::loadFrom((dir / "model.mlmodelc").string(), Units::cpuOnly);
    }
    // Short lists are padded with zeros to the 32 slots the script reads. A list longer than the
    // option count puts values into unused slots, which some tests do on purpose. The answer stays
    // in force until the next call.
    void answer(std::vector<float> logits, std::vector<float> probabilities) {
        logits.resize(32, 0.0f);
        probabilities.resize(32, 0.0f);
        std::lock_guard lock(fixed->mutex);
        fixed->logits = logits;
        fixed->probabilities = probabilities;
    }

    testsupport::TempDir dir{"classifier"};
    std::shared_ptr<FixedOutputs> fixed = std::make_shared<FixedOutputs>();
    std::unique_ptr<Manager> manager;
};

}  // namespace

// ---- inputs ----

TEST(ClassifierInputs, ContextAndOptionsAreCutAtByteLimits) {
    const auto two = optionsOf(2);
    struct Case {
        std::string context;
        bool truncated;
    };
    std::string threeByte;
    for (int i = 0; i < 75; ++i) threeByte += "\u20AC";  // 225 bytes
    // The limit counts bytes, not characters: 224 letters fit and 225 do not, while 75 three-byte
    // characters already exceed it.
    for (const auto& c : std::vector<Case>{{std::string(224, 'a'), false}, {std::string(225, 'a'), true}, {threeByte, true}}) {
        const auto encoded = Manager::encodeInputs(c.context, two);
        EXPECT_EQ(encoded.contextWasTruncated, c.truncated) << c.context.size();
    }
    // The euro sign is E2 82 AC in UTF-8. 74 whole signs fill indices 0 to 221, so the 75th keeps
    // E2 and 82 at 222 and 223 and loses AC. The cut may fall inside a character.
    const auto cut = Manager::encodeInputs(threeByte, two);
    EXPECT_EQ(cut.contextIds[0], 0xE2 + 1);
    EXPECT_EQ(cut.contextIds[222], 0xE2 + 1);  // the last character's first two bytes only
    EXPECT_EQ(cut.contextIds[223], 0x82 + 1);

    // Option i starts at index 96 * i. The first option fills 0 to 95 exactly and is not
    // truncated, "y" sits at 96 with padding after it, and the third keeps 96 of its 97 bytes,
    // ending at 287.
    const auto encoded = Manager::encodeInputs("ctx", {std::string(96, 'x'), "y", std::string(97, 'z')});
    EXPECT_EQ(encoded.truncatedOptionIndices, (std::vector<std::int64_t>{2}));
    EXPECT_EQ(encoded.contextIds[0], 'c' + 1);
    EXPECT_EQ(encoded.contextIds[3], 0);
    EXPECT_EQ(encoded.optionIds[95], 'x' + 1);
    EXPECT_EQ(encoded.optionIds[96], 'y' + 1);
    EXPECT_EQ(encoded.optionIds[97], 0);
    EXPECT_EQ(encoded.optionIds[2 * 96 + 95], 'z' + 1);
    EXPECT_EQ(std::vector<std::int32_t>(encoded.optionMask.begin(), encoded.optionMask.begin() + 4),
              (std::vector<std::int32_t>{1, 1, 1, 0}));
}

// Inputs with more than one fault show which check comes first.
TEST(ClassifierInputs, RefusalsInTheirOrder) {
    EXPECT_EQ(errorOf([] { Manager::encodeInputs("c", optionsOf(1)); }), CuaS1FormsError::invalidOptionCount(1));
    EXPECT_EQ(CuaS1FormsError::invalidOptionCount(1).description(), "CUA-S1-FORMS requires 2\u201332 options; received 1.");
    EXPECT_EQ(errorOf([] { Manager::encodeInputs("c", optionsOf(33)); }).description(),
              "CUA-S1-FORMS requires 2\u201332 options; received 33.");
    EXPECT_NO_THROW(Manager::encodeInputs("c", optionsOf(32)));
    // Two options are empty, and the lower index is the one reported.
    const auto empty = errorOf([] { Manager::encodeInputs("c", {"a", "", ""}); });
    EXPECT_EQ(empty, CuaS1FormsError::emptyOption(1));
    EXPECT_EQ(empty.description(), "CUA-S1-FORMS option 1 is empty.");
    // The context is empty and there are no options either, so this passes only while the context
    // is checked before the count.
    EXPECT_EQ(errorOf([] { Manager::encodeInputs("", {}); }), CuaS1FormsError::emptyContext());
    EXPECT_EQ(CuaS1FormsError::emptyContext().description(), "CUA-S1-FORMS requires a nonempty context.");
}

// ---- outputs ----

TEST(ClassifierOutputs, ProbabilitiesFromTheLiveLogits) {
    std::vector<float> logits(32, 0.0f), probabilities(32, 0.0f);
    logits[0] = 2.0f;
    logits[7] = 50.0f;  // an unused slot: never enters the probabilities
    probabilities[0] = 0.1f;
    probabilities[1] = 0.9f;
    const auto scores = Manager::checkedScores(logits, probabilities, 2);
    ASSERT_EQ(scores.probabilities.size(), 2u);
    // The softmax of 2 and 0 is e^2 / (e^2 + 1), or 7.389 / 8.389. Had the 50 in slot 7 taken
    // part, both values would be close to zero.
    EXPECT_NEAR(scores.probabilities[0], 0.8808, 1e-4);
    EXPECT_NEAR(scores.probabilities[1], 0.1192, 1e-4);
    // The model's own probabilities favour index 1, so this result can only come from the logits.
    EXPECT_EQ(scores.selectedIndex, 0);
    EXPECT_EQ(scores.rawProbabilities, (std::vector<float>{0.1f, 0.9f}));
    EXPECT_EQ(scores.logits, (std::vector<float>{2.0f, 0.0f}));

    logits[0] = 0.0f;
    EXPECT_EQ(Manager::checkedScores(logits, probabilities, 2).selectedIndex, 0) << "equal logits: the first";
    // Exactly 0 and exactly 1 are accepted, so the range check includes both ends.
    probabilities[0] = 0.0f;
    probabilities[1] = 1.0f;
    EXPECT_NO_THROW(Manager::checkedScores(logits, probabilities, 2));
}

// Each case starts from outputs that suit three options and spoils one thing. The base
// probabilities add up to 0.9, so a sum of 1 is not demanded of the model's own values.
TEST(ClassifierOutputs, ChecksInTheirOrder) {
    struct Case {
        const char* what;
        std::function<void(std::vector<float>&, std::vector<float>&)> change;
        std::int64_t n;
        std::string detail;
    };
    // Some cases break a later rule too. With n = 1 the base values already leave mass in slots 1
    // and 2, yet the size error wins, and an infinite probability is reported as nonfinite rather
    // than above one. Slot 30 shows that unused logits are examined as well. 1.0000001f is the
    // next float after 1, so the upper bound has no tolerance.
    const std::vector<Case> cases{
        {"one option", [](auto&, auto&) {}, 1, "Unexpected output size"},
        {"33 options", [](auto&, auto&) {}, 33, "Unexpected output size"},
        {"short logits", [](auto& l, auto&) { l.pop_back(); }, 3, "Unexpected output size"},
        {"nan logit in an unused slot", [](auto& l, auto&) { l[30] = NAN; }, 3, "Model outputs contain a nonfinite value"},
        {"infinite probability", [](auto&, auto& p) { p[1] = INFINITY; }, 3, "Model outputs contain a nonfinite value"},
        {"above one", [](auto&, auto& p) { p[0] = 1.0000001f; }, 3, "Probabilities must be between zero and one"},
        {"below zero", [](auto&, auto& p) { p[2] = -0.001f; }, 3, "Probabilities must be between zero and one"},
        {"mass in slot 5", [](auto&, auto& p) { p[5] = 0.001f; }, 3, "Padded options received probability mass"},
    };
    for (const auto& c : cases) {
        std::vector<float> logits(32, 0.0f), probabilities(32, 0.0f);
        probabilities[0] = probabilities[1] = probabilities[2] = 0.3f;
        c.change(logits, probabilities);
        const auto e = errorOf([&] { Manager::checkedScores(logits, probabilities, c.n); });
        EXPECT_EQ(e, CuaS1FormsError::invalidOutput(c.detail)) << c.what;
        EXPECT_EQ(e.description(), "Invalid CUA-S1-FORMS output: " + c.detail) << c.what;
    }
}

// ---- scoring through a model ----

TEST_F(Classifier, ScoresOptionsAgainstTheContext) {
    // "apple" is the one option whose bytes occur in the context. It gets logit 2 against two
    // zeros, so its probability is e^2 / (e^2 + 2), about 0.787.
    const auto r = manager->score("Which fruit did she pick? She picked the apple.", {"pear", "apple", "plum"});
    EXPECT_EQ(r.selectedIndex, 1);
    EXPECT_EQ(r.selectedOption, "apple");
    EXPECT_EQ(r.logits, (std::vector<float>{0.0f, 2.0f, 0.0f}));
    ASSERT_EQ(r.probabilities.size(), 3u);
    EXPECT_NEAR(r.probabilities[1], std::exp(2.0) / (std::exp(2.0) + 2), 1e-6);
    EXPECT_EQ(r.rawProbabilities.size(), 3u);
    EXPECT_FALSE(r.contextWasTruncated);
    EXPECT_TRUE(r.truncatedOptionIndices.empty());

    // The model's own probabilities are kept but not used for the choice.
    answer({2.0f, 0.0f}, {0.2f, 0.8f});
    const auto fixedResult = manager->score("context", {"a", "b"});
    EXPECT_EQ(fixedResult.selectedIndex, 0);
    EXPECT_NEAR(fixedResult.probabilities[0], 0.8808f, 1e-4);
    EXPECT_EQ(fixedResult.rawProbabilities, (std::vector<float>{0.2f, 0.8f}));

    // Three options use slots 0 to 2, so the sixth value, 0.001, lands in unused slot 5 and the
    // call is refused.
    answer({0.0f, 0.0f, 0.0f}, {0.3f, 0.3f, 0.3f, 0, 0, 0.001f});
    EXPECT_EQ(errorOf([&] { manager->score("context", {"a", "b", "c"}); }),
              CuaS1FormsError::invalidOutput("Padded options received probability mass"));
    // The bad answer would persist, so it is replaced before the same manager is tried again. This
    // call would hang or fail if the refusal had left the lock held.
    answer({1.0f, 0.0f}, {1.0f, 0.0f});
    EXPECT_EQ(manager->score("context", {"a", "b"}).selectedIndex, 0) << "a failed score leaves the manager usable";
}

TEST_F(Classifier, ACancelledCallDoesNoWork) {
    std::stop_source stop;
    stop.request_stop();
    // The empty context and missing options would be refused by themselves. Getting the
    // cancellation error instead shows that the stop request is looked at before the inputs.
    EXPECT_TRUE(catchError<platform::CancellationError>([&] { manager->score("", {}, stop.get_token()); }));
    EXPECT_EQ(fixed->calls, 0);
}

// The refusal comes from loading, before any score is asked for. An absent output gives the same
// message as one with the wrong shape or type, whereas a wrong set of inputs has a message of its
// own.
TEST_F(Classifier, ModelsOutsideTheContractAreRefused) {
    struct Case {
        Breach breach;
        std::string detail;
    };
    const std::vector<Case> cases{
        {Breach::extraInput, "Unexpected input names"},
        {Breach::renamedInput, "Unexpected input names"},
        {Breach::contextShape, "Unexpected shape or type for context_ids"},
        {Breach::optionType, "Unexpected shape or type for option_ids"},
        {Breach::maskShape, "Unexpected shape or type for option_mask"},
        {Breach::logitsType, "Unexpected shape or type for logits"},
        {Breach::missingProbabilities, "Unexpected shape or type for probabilities"},
        {Breach::probabilitiesShape, "Unexpected shape or type for probabilities"},
    };
    int index = 0;
    for (const auto& c : cases) {
        // The running index gives each case a fresh folder, since several cases share the same
        // error text.
        const auto folder = dir / ("breach" + std::to_string(index++) + ".mlmodelc");
        writeClassifier(folder, "classifier-stand-in", c.breach);
        const auto e = errorOf([&] { Manager::loadFrom(folder.string(), Units::all); });
        EXPECT_EQ(e, CuaS1FormsError::invalidModel(c.detail)) << c.detail;
        EXPECT_EQ(e.description(), "Invalid CUA-S1-FORMS model: " + c.detail);
    }
}

TEST_F(Classifier, LocationsAndExtensions) {
    EXPECT_EQ(errorOf([&] { Manager::loadFrom("https://example.com/model.mlmodelc", Units::all); }),
              CuaS1FormsError::invalidModel("A local file URL is required"));
    EXPECT_EQ(errorOf([&] { Manager::loadFrom("", Units::all); }), CuaS1FormsError::invalidModel("A local file URL is required"));
    // The copy has the same contents as the loadable bundle, so its upper-case extension is the
    // reason for the refusal: the match is case-sensitive.
    fs::copy(dir / "model.mlmodelc", dir / "upper.MLMODELC", fs::copy_options::recursive);
    EXPECT_EQ(errorOf([&] { Manager::loadFrom((dir / "upper.MLMODELC").string(), Units::all); }),
              CuaS1FormsError::invalidModel("Expected a .mlpackage or .mlmodelc URL"));
    // A file URL is accepted with a trailing slash, which must not hide the extension.
    EXPECT_NE(Manager::loadFrom("file://" + (dir / "model.mlmodelc").string() + "/", Units::all), nullptr);
}

// ---- packages ----

namespace {

class ClassifierPackage : public Classifier {
protected:
    void SetUp() override {
        Classifier::SetUp();
        tmp = dir / "tmp";
        fs::create_directories(tmp);
        savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        ::setenv("TMPDIR", tmp.c_str(), 1);
        package = dir / "forms.mlpackage";
        fs::copy(dir / "model.mlmodelc", package, fs::copy_options::recursive);
        fs::remove(package / "coremldata.bin");
        fs::create_directories(package / "data/weights");
        std::ofstream(package / "data/weights/w.bin") << "w";
    }
    // TMPDIR belongs to the whole process, so without this later tests would keep using this
    // test's folder. An empty saved value stands for an unset variable.
    void TearDown() override { savedTmp.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", savedTmp.c_str(), 1); }

    fs::path tmp, package;
    std::string savedTmp;
};

}  // namespace

TEST_F(ClassifierPackage, APackageWithoutLinksCompilesInPlaceAndLeavesNothing) {
    const auto prepared = CuaS1FormsPackage::prepare(package);
    // The result is the canonical path, which may differ from `package` when the temporary folder
    // is itself reached through a link.
    EXPECT_EQ(prepared.url, fs::canonical(package));
    EXPECT_FALSE(prepared.temporaryDirectory);
    const auto loaded = Manager::loadFrom(package.string(), Units::cpuOnly);
    EXPECT_EQ(loaded->score("an apple", {"apple", "pear"}).selectedIndex, 0);
    EXPECT_TRUE(fs::is_empty(tmp)) << "the compiled copy is removed once loaded";
}

// One link leads to a file and the other to a folder, because the copy treats them differently:
// the first becomes a plain file, the second a real folder with its contents copied again.
TEST_F(ClassifierPackage, LinksInsideAreCopiedResolvedAndTheCopyIsRemoved) {
    fs::create_symlink("weights/w.bin", package / "data/w-link.bin");
    fs::create_symlink("weights", package / "data/weights-link");
    const auto prepared = CuaS1FormsPackage::prepare(package);
    ASSERT_TRUE(prepared.temporaryDirectory);
    EXPECT_EQ(prepared.url, *prepared.temporaryDirectory / "forms.mlpackage");
    EXPECT_FALSE(fs::is_symlink(prepared.url / "data/w-link.bin"));
    EXPECT_TRUE(fs::is_directory(prepared.url / "data/weights-link"));
    EXPECT_FALSE(fs::is_symlink(prepared.url / "data/weights-link"));
    EXPECT_EQ(testsupport::readFile(prepared.url / "data/weights-link/w.bin"), "w");
    prepared.removeTemporaryDirectory();
    // removeTemporaryDirectory() is const and leaves the path set, so it can still be used here to
    // look for the folder.
    EXPECT_FALSE(fs::exists(*prepared.temporaryDirectory));

    // loadFrom() makes its own copy and must remove both that and the compiled model.
    EXPECT_NE(Manager::loadFrom(package.string(), Units::cpuOnly), nullptr);
    EXPECT_TRUE(fs::is_empty(tmp));
}

// The link stays inside the package, so the first walk accepts it. The copy then goes through data
// and weights to `up`, which resolves to data again, already among its ancestors. The part copied
// by then is removed, hence the empty folder.
TEST_F(ClassifierPackage, ALinkToAnAncestorIsACycle) {
    fs::create_symlink("..", package / "data/weights/up");  // data/weights/up -> data
    EXPECT_EQ(errorOf([&] { Manager::loadFrom(package.string(), Units::cpuOnly); }),
              CuaS1FormsError::invalidModel("Package contains a symbolic-link cycle"));
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(ClassifierPackage, ALinkOutOfThePackageIsRefusedAndNothingOutsideIsCopied) {
    const auto outside = dir / "home";
    fs::create_directories(outside / "documents");
    std::ofstream(outside / "documents/private.txt") << "secret";
    // From data, "../.." leads to the folder that holds the package, one step too far. The
    // dangling target does not exist, yet it is still refused for where it points.
    for (const auto& [name, target] : std::vector<std::pair<std::string, fs::path>>{
             {"data/escape", outside}, {"data/parent", "../.."}, {"data/file", outside / "documents/private.txt"},
             {"data/dangling", outside / "nothing"}, {"data/root", "/"}}) {
        fs::create_symlink(target, package / name);
        EXPECT_EQ(errorOf([&] { Manager::loadFrom(package.string(), Units::cpuOnly); }),
                  CuaS1FormsError::invalidModel("Package contains a symbolic link that points outside the package"))
            << name;
        EXPECT_TRUE(fs::is_empty(tmp)) << name << ": nothing copied";
        // Each link is removed before the next is made, so every target is judged alone.
        fs::remove(package / name);
    }
}

// ---- from the model cache ----

namespace {

class ClassifierHub : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        env.set("XDG_DATA_HOME", (dir / "data").string());
        hub.setKeepAlive(false);
        registerClassifier("classifier-hub", fixed);
        writeClassifier(repository() / "cua_s1_forms_fp16_options32.mlmodelc", "classifier-hub");
    }
    fs::path repository() const { return hub.root() / "Quenmar/cua-s1-forms-coreml"; }
    fs::path cached() const { return dir / "data/Vocalith/Models/cua-s1-forms/cua_s1_forms_fp16_options32.mlmodelc"; }
    std::shared_ptr<FixedOutputs> fixed = std::make_shared<FixedOutputs>();
};

}  // namespace

TEST_F(ClassifierHub, DownloadsIntoTheCacheLoadsAndScores) {
    std::vector<double> fractions;
    const auto manager = Manager::load(std::nullopt, Units::cpuOnly, [&](const DownloadProgress& p) { fractions.push_back(p.fractionCompleted); });
    ASSERT_TRUE(fs::exists(cached() / "model.json"));
    EXPECT_FALSE(fractions.empty());
    EXPECT_EQ(manager->score("pick the red one", {"blue", "red"}).selectedOption, "red");

    // A given folder is used as the models folder itself: the repository lands directly in it,
    // without the Vocalith/Models part of the default path.
    const auto other = dir / "elsewhere";
    EXPECT_NE(Manager::load(other, Units::cpuOnly), nullptr);
    EXPECT_TRUE(fs::exists(other / "cua-s1-forms/cua_s1_forms_fp16_options32.mlmodelc/model.json"));
}

// The same broken cache is loaded twice. Offline, the load fails and the folder must survive,
// since nothing could replace it; online, it is deleted, downloaded again and loaded.
TEST_F(ClassifierHub, ATruncatedBundleIsFetchedAgainButOfflineTheCacheIsKept) {
    Manager::load(std::nullopt, Units::cpuOnly);
    fs::remove(cached() / "model.json");  // the bundle keeps its shell but cannot load
    HubConnection::offlineMode = true;
    platform::log::ScopedCapture log;
    EXPECT_ANY_THROW(Manager::load(std::nullopt, Units::cpuOnly));
    EXPECT_TRUE(fs::exists(cached()));
    EXPECT_FALSE(fs::exists(cached() / "model.json")) << "offline: the cache stays as it was";
    // The flag is static and outlives this test, so it is reset before the load that needs the
    // hub.
    HubConnection::offlineMode = false;
    const auto manager = Manager::load(std::nullopt, Units::cpuOnly);
    EXPECT_TRUE(fs::exists(cached() / "model.json")) << "deleted and fetched again";
    EXPECT_EQ(manager->score("a cat", {"dog", "cat"}).selectedIndex, 1);
}
