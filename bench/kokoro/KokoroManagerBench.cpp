// Run: build/bench/kokoro/kokoro_manager_bench (both generations)
//   synthesizeDetailed of a 20,000-character phoneme-like text through the Japanese variant (its
//   text passes to the synthesiser unchanged) on the scripted stage stand-ins, against the same
//   pieces encoded, sliced and sent straight to KokoroAneSynthesizer::synthesize with the same
//   store, in the same run, best of five each. Goal: the manager at most 1.1x the direct calls.
//   The cache is laid out beforehand, so no request is made. The exit status is 0 when the goal is
//   met. The same for the second generation, against the store's synthesizeV3 on the same pieces.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Vocalith/synthesis/kokoro/KokoroAneVocab.h"
#include "Vocalith/synthesis/kokoro/manager/KokoroAneManager.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneSynthesizer.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/testkit/FakeHub.h"
#include "Vocalith/synthesis/frontend/LexwrightTextNormalizer.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroHubLayout.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroV3HubLayout.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroVocabStandIns.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroStageStandIns.h"
#include "bench/BenchTiming.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace {

// synthesizeDetailed of `text` against its pieces encoded, sliced, sent to `run` one by one and
// merged, best of five each; prints and returns whether the goal is met.
bool compare(const char* what, KokoroAneManager& manager, const std::string& text,
             const std::function<KokoroAneSynthesisResult(const std::vector<std::int32_t>&,
                                                          const KokoroAneVoicePack::Slice&)>& run) {
    const auto vocab = manager.store()->vocabulary();
    const auto pack = manager.store()->voicePack(manager.defaultVoice());
    const auto pieces = chunkTextForSynthesis(text, 510, sentenceTerminatorSet(), true);
    double ours = 1e9, direct = 1e9, audioSeconds = 0;
    for (int round = 0; round < 5; ++round) {
        auto start = bench::Clock::now();
        const auto result = manager.synthesizeDetailed(text);
        ours = std::min(ours, bench::seconds(start));
        audioSeconds = result.durationSeconds();

        start = bench::Clock::now();
        std::vector<KokoroAneSynthesisResult> results;
        for (const auto& piece : pieces)
            results.push_back(run(vocab->encode(piece), pack->slice(KokoroAneVocab::phonemeLength(piece))));
        const auto merged = mergeSynthesisResults(std::move(results));
        direct = std::min(direct, bench::seconds(start));
        if (merged.samples.size() != result.samples.size()) {
            std::printf("%s: the two roads gave different audio\n", what);
            return false;
        }
    }
    const double ratio = ours / direct;
    const bool met = ratio <= 1.1;
    std::printf("%s, %zu pieces: manager %.3f ms, direct %.3f ms, %.3fx (goal <= 1.1x) %s; %.1fx real time\n", what,
                pieces.size(), ours * 1e3, direct * 1e3, ratio, met ? "met" : "NOT MET", audioSeconds / ours);
    return met;
}

// The second generation: the pinned stand-in folders fetched from a local hub, the pieces sent
// straight to the store's synthesizeV3.
bool v3(const testsupport::TempDir& dir, const std::string& text) {
    testkit::FakeHub hub(dir / "hub");
    hub.setKeepAlive(false);
    const auto layout = test::layOutKokoroV3Hub(hub);
    ModelRegistry::setBaseURL(hub.baseUrl());
    auto store = std::make_shared<KokoroAneModelStore>(dir / "v3models", KokoroAneComputeUnits::defaultUnits(),
                                                       KokoroAneVariant::japanese, KokoroAneVersion::v3);
    KokoroAneV3Assets::FetchContext context;
    context.pins = layout.pins;
    store->setV3FetchContext(context);
    KokoroAneManager manager(KokoroAneVariant::japanese, std::nullopt, std::nullopt, std::nullopt, store);
    manager.initialize();
    const bool met = compare("v3", manager, text, [&](const auto& ids, const auto& style) {
        return store->synthesizeV3(ids, style.styleS, style.styleTimbre, 1.0f);
    });
    ModelRegistry::setBaseURL(std::nullopt);
    return met;
}

}  // namespace

int main() {
    testsupport::TempDir dir("kokoro-bench");
    const fs::path repo = dir / "models" / "kokoro-82m-coreml" / "ANE-ja";
    test::writeKokoroLegacyStandIns(repo);
    test::markKokoroBundles(repo, true);
    test::writeKokoroStandInVocab(repo, KokoroAneVariant::japanese);
    testsupport::writeFile(repo / "voices" / "jf_alpha.bin", test::kokoroRealVoice("jf_alpha"));

    KokoroAneManager manager(KokoroAneVariant::japanese, std::nullopt, dir / "models");
    manager.initialize();
    std::string text;
    while (text.size() < 20000) text += "konnitiwa sekai. ";
    text.resize(20000);

    const auto store = manager.store();
    const bool legacy = compare("legacy", manager, text, [&](const auto& ids, const auto& style) {
        return KokoroAneSynthesizer::synthesize(ids, style.styleS, style.styleTimbre, 1.0f, *store);
    });
    const bool second = v3(dir, text);
    return legacy && second ? 0 : 1;
}
