#pragma once
// The grapheme-to-phoneme models' whole road in a test: the TorchScript stand-ins written at build
// time published as the Kokoro repository on a local hub, the synthesis cache in the test's
// folder, CI cleared, and the downloads the Kokoro downloader makes of them.

#include <filesystem>
#include <utility>

#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "Vocalith/testkit/HubFixture.h"
#include "platform/ml/torch/TorchScriptBackend.h"

namespace vocalith::test {

class G2PRoadTest : public HubTest {
protected:
    // `standIns`: the folder make_g2p_standins.py wrote.
    explicit G2PRoadTest(std::filesystem::path standIns) : standIns_(std::move(standIns)) {}

    void SetUp() override {
        namespace fs = std::filesystem;
        HubTest::SetUp();
        hub.setKeepAlive(false);
        platform::ml::registerTorchScriptBackend();
        env.set("XDG_CACHE_HOME", (dir / "cache").string()).set("CI", std::nullopt);
        for (const auto& e : fs::recursive_directory_iterator(standIns_))
            if (e.is_regular_file() && e.path().filename() != "stamp")
                hub.writeFile("Quenmar/kokoro-82m-coreml", fs::relative(e.path(), standIns_).generic_string(),
                              testsupport::readFile(e.path()));
    }

    static std::filesystem::path kokoro() { return ensureTtsModelsDirectory() / "kokoro"; }
    // As the Kokoro downloader fetches the English model's files.
    static void fetchEnglish() { ModelHub::download(Repo::kokoro, ensureTtsModelsDirectory(), "g2p-only", {}, {}, {}); }
    // The multilingual bundles, one subfolder download each.
    static void fetchMultilingual() {
        for (const char* bundle : {"MultilingualG2PDecoder.mlmodelc", "MultilingualG2PEncoder.mlmodelc"})
            ModelHub::download(Repo::kokoro, bundle, kokoro(), {}, {});
    }

private:
    std::filesystem::path standIns_;
};

}  // namespace vocalith::test
