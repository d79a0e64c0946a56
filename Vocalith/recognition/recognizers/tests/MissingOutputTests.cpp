#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/recognizers/canary/CanaryManager.h"
#include "Vocalith/recognition/recognizers/paraformer/ParaformerManager.h"
#include "Vocalith/recognition/recognizers/sensevoice/SenseVoiceManager.h"
#include "Vocalith/testkit/recognition/recognizers/RecognizerStandIns.h"
#include "platform/log/Log.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace {

// Re-registers the stand-in script `name` so that its results lack `output`.
void leaveOutputOut(const std::string& name, const std::string& output) {
    // The current script is fetched before the name is registered again, and the new one holds on
    // to it by value. It therefore has to be registered already, which is why the builders call
    // registerAll first. A failed ASSERT leaves only this helper, not the test that called it.
    const auto script = platform::ml::registeredScriptedModel(name);
    ASSERT_TRUE(script) << name;
    platform::ml::registerScriptedModel(name, [script, output](platform::ml::ScriptedCall& call) {
        (*script)(call);
        call.leaveOut(output);
    });
}

// Ready to transcribe speech that reaches every model of the set.
using Transcribe = std::function<std::string()>;

Transcribe paraformerWithout(const std::string& prefix, const fs::path& folder, const std::string& model,
                      const std::string& output) {
    testkit::ParaformerStandIns s;
    s.prefix = prefix;
    s.registerAll();
    leaveOutputOut(prefix + "-" + model, output);
    s.writeModelSet(folder, testkit::wordVocabularyJson(64));
    auto m = std::make_shared<ParaformerManager>(ParaformerModels::load(folder));
    return [m] { return m->transcribe(testkit::valueCodedAudio({0, 5, 5, 5, 5, 6, 6, 6, 6, 0}, 160)); };
}

Transcribe senseVoiceWithout(const std::string& prefix, const fs::path& folder, const std::string& model,
                      const std::string& output) {
    testkit::SenseVoiceStandIns s;
    s.prefix = prefix;
    s.registerAll();
    leaveOutputOut(prefix + "-" + model, output);
    // Ids 50 to 53 are spelled as tags in this vocabulary instead of plain words.
    s.writeModelSet(folder, testkit::wordVocabularyJson(64, {{50, "<|en|>"}, {51, "<|NEUTRAL|>"}, {52, "<|Speech|>"},
                                                              {53, "<|woitn|>"}}));
    auto m = std::make_shared<SenseVoiceManager>(SenseVoiceModels::load(folder), SenseVoiceConfig::defaultLanguage,
                                                 SenseVoiceConfig::defaultTextNorm);
    return [m] { return m->transcribe(testkit::valueCodedAudio({5, 6}, 160)); };
}

Transcribe canaryWithout(const std::string& prefix, const fs::path& folder, const std::string& model,
                  const std::string& output) {
    testkit::CanaryStandIns s;
    s.prefix = prefix;
    // The vocabulary written below is given the same size, 512; change the two together.
    s.vocabularySize = 512;
    s.registerAll();
    leaveOutputOut(prefix + "-" + model, output);
    s.writeModelSet(folder, "int4", testkit::wordVocabularyJson(512, {{4, "<|en|>"}}));
    // The optional from fromRawValue is dereferenced unchecked, so "int4" must be a value it
    // knows. It is also the precision the set was written with; the two have to match for load to
    // find its files.
    auto m = std::make_shared<CanaryManager>(
        CanaryModels::load(folder, *CanaryPrecision::fromRawValue("int4")),
        std::vector<std::int32_t>(CanaryConfig::promptEnTranscribePnc.begin(), CanaryConfig::promptEnTranscribePnc.end()));
    return [m] { return m->transcribe(testkit::valueCodedAudio({5, 5, 6, 6}, 1280)); };
}

}  // namespace

// A model whose result lacks the output its recognizer reads: the error names the model and, in
// back-quotes, the output.
TEST(RecognizerMissingOutputs, TheErrorNamesTheModelAndTheOutput) {
    testsupport::TempDir dir{"missing-outputs"};
    platform::log::ScopedCapture log;
    using Make = Transcribe (*)(const std::string&, const fs::path&, const std::string&, const std::string&);
    // The script name and the name in the message can differ: "cif" is reported as CifAlphas. A
    // missing `processed_length` is reported as no `processed`, so both rows for Canary's
    // preprocessor expect the same text.
    const struct {
        Make make;
        const char* model;  // the stand-in's script
        const char* output;
        const char* message;
    } cases[] = {
        {paraformerWithout, "preprocessor", "features", "Paraformer preprocessor produced no `features`"},
        {paraformerWithout, "encoder", "enc_out", "Paraformer encoder produced no `enc_out`"},
        {paraformerWithout, "cif", "alphas", "Paraformer CifAlphas produced no `alphas`"},
        {paraformerWithout, "decoder", "logits", "Paraformer decoder produced no `logits`"},
        {senseVoiceWithout, "preprocessor", "features", "SenseVoice preprocessor produced no `features`"},
        {senseVoiceWithout, "encoder", "ctc_logits", "SenseVoice encoder produced no `ctc_logits`"},
        {canaryWithout, "preprocessor", "processed", "Canary preprocessor produced no `processed`"},
        {canaryWithout, "preprocessor", "processed_length", "Canary preprocessor produced no `processed`"},
        {canaryWithout, "encoder", "encoder", "Canary encoder produced no `encoder`"},
        {canaryWithout, "decoder", "decoder", "Canary decoder produced no `decoder`"},
        {canaryWithout, "projection", "logits", "Canary projection produced no `logits`"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Counting up gives each row its own script names and its own folder, from
        // "missing-output-1" to "missing-output-11", so a script altered for one row cannot affect
        // the next.
        const std::string prefix = "missing-output-" + std::to_string(++n);
        // Building and loading stay outside catchError, so an error thrown there fails the test
        // instead of passing for the expected one.
        const auto transcribe = c.make(prefix, dir / prefix, c.model, c.output);
        const auto error = testsupport::catchError<ASRError>([&] { transcribe(); });
        // Fatal because the error is dereferenced next; a row that throws nothing ends the test,
        // and later rows are not run.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), ASRError::Case::processingFailed);
        EXPECT_EQ(error->message(), c.message);
    }
}
