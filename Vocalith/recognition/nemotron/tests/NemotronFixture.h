#pragma once
// The English Nemotron recognizer on scripted stand-ins published on a local hub: tests go the
// whole road (hub, cache, load, decode) unless they load a folder on purpose.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "Vocalith/recognition/nemotron/StreamingNemotronAsrManager.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/recognition/nemotron/NemotronStandIns.h"
#include "Vocalith/testkit/recognition/streaming/EouRecordings.h"

namespace vocalith::test {

class NemotronTest : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        static std::atomic<int> sets{0};
        scripts.prefix = "nemotron-" + std::to_string(++sets);
        scripts.registerAll();
    }

    testkit::NemotronStandInControl& control() { return *scripts.control; }
    std::filesystem::path base() const { return dir / "Models"; }

    std::filesystem::path writeSet(NemotronChunkSize size, const testkit::NemotronModelSetOptions& options = {},
                                   const std::string& name = "set") {
        const auto folder = dir / "sets" / name / size.subdirectory();
        std::filesystem::remove_all(folder);
        testkit::writeNemotronModelFolder(folder, scripts, size, options);
        return folder;
    }

    // Publishes the stand-in repository of the chunk size on the hub, in its subfolder: with the
    // metadata, the fused model and the preprocessor, as the real repositories have them.
    void publish(NemotronChunkSize size, testkit::NemotronModelSetOptions options = {}) {
        options.fused = options.metadata = options.preprocessor = true;
        publishFolder(size.repo(), writeSet(size, options, "published"));
    }

    // A recognizer loaded the whole way: hub, cache under base(), load.
    std::unique_ptr<StreamingNemotronAsrManager> loaded(NemotronChunkSize size) {
        publish(size);
        auto manager = std::make_unique<StreamingNemotronAsrManager>(std::nullopt, size);
        manager->loadModels(base());
        return manager;
    }

    testkit::NemotronStandInScripts scripts;
};

// `n` samples of tone k (250 Hz x k), which the stand-in encoder hears as token k.
inline std::vector<float> tone(std::int64_t k, std::size_t n) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = 0.1f * float(std::sin(2 * M_PI * 250.0 * double(k) * (double(i) + 0.5) / 16000.0));
    return out;
}

}  // namespace vocalith::test
