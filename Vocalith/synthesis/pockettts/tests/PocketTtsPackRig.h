#pragma once
// A hub fixture with complete language packs of scripted twins on disk, loaded into stores the way
// the manager loads them.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "PocketTtsTwinRig.h"
#include "Vocalith/synthesis/pockettts/PocketTtsModelStore.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesis.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsTwinPack.h"
#include "platform/log/Log.h"

namespace vocalith::testrig {

// The stock voice "alba" of a twin pack ends at this position.
inline constexpr std::int64_t albaPosition = 4;

class PackTest : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);
    }
    std::filesystem::path languageRoot(PocketTtsLanguage language) const {
        return models / "Models" / "pocket-tts" / language.repoSubdirectory();
    }
    // The end-of-speech logit follows `eos` by cache position (atomic: twins run on workers).
    std::filesystem::path writePack(PocketTtsLanguage language = PocketTtsLanguage::english,
                                    PocketTtsModelPlacement placement = PocketTtsModelPlacement::gpu,
                                    kit::StateTwinOptions stateOptions = {}) {
        const auto root = languageRoot(language);
        kit::writeTwinPack(root, language, placement, PocketTtsPrecision::fp16,
                           [eos = eosShared](std::int64_t p) { return p == eos->load() ? 0.0f : neverEos; }, albaPosition,
                           stateOptions);
        return root;
    }
    std::unique_ptr<PocketTtsModelStore> loadedStore(PocketTtsLanguage language = PocketTtsLanguage::english,
                                                     PocketTtsModelPlacement placement = PocketTtsModelPlacement::gpu,
                                                     kit::StateTwinOptions stateOptions = {}) {
        writePack(language, placement, stateOptions);
        auto store = std::make_unique<PocketTtsModelStore>(language, models, PocketTtsPrecision::fp16, placement);
        store->loadIfNeeded();
        return store;
    }
    // Tokens of the prepared text of a one-chunk text.
    std::int64_t tokens(const std::string& text) const {
        const auto bundle = PocketTtsConstantsLoader::load(languageRoot(PocketTtsLanguage::english));
        const auto prepared = PocketTtsSynthesizer::prepareText(text, false, PocketTtsLanguage::english);
        return static_cast<std::int64_t>(bundle.tokenizer.encode(prepared.text).size());
    }

    std::filesystem::path models = dir / "models";
    // Shared with the twins, whose workers may finish a step after a test has given its stream up.
    std::shared_ptr<std::atomic<std::int64_t>> eosShared = std::make_shared<std::atomic<std::int64_t>>(-1);
    std::atomic<std::int64_t>& eosPosition = *eosShared;
};

}  // namespace vocalith::testrig
