#pragma once
// The end-of-utterance recognizer on scripted stand-ins published on a local hub: every test goes
// the whole road (hub, cache, load, decode) unless it loads a folder on purpose.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "Vocalith/recognition/streaming/StreamingEouAsrManager.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/recognition/streaming/EouRecordings.h"
#include "Vocalith/testkit/recognition/streaming/EouStandIns.h"

namespace vocalith::test {

class EouTest : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        static std::atomic<int> sets{0};
        scripts.prefix = "eou-" + std::to_string(++sets);
        scripts.registerAll();
    }

    testkit::EouStandInControl& control() { return *scripts.control; }
    std::filesystem::path base() const { return dir / "Models" / "parakeet-eou-streaming"; }

    // Writes the stand-in set of the chunk size into `folder`.
    std::filesystem::path writeSet(StreamingChunkSize size, const testkit::EouModelSetOptions& options = {},
                                   const std::string& name = "set") {
        const auto folder = dir / "sets" / name / std::string(size.modelSubdirectory());
        std::filesystem::remove_all(folder);
        testkit::writeEouModelFolder(folder, scripts, size, options);
        return folder;
    }

    // Publishes the stand-in set of the chunk size on the hub, in the repository's subfolder.
    void publish(StreamingChunkSize size, const testkit::EouModelSetOptions& options = {}) {
        publishFolder(StreamingEouAsrManager::repo(size), writeSet(size, options, "published"));
    }

    // A recognizer loaded the whole way: hub, cache under base(), load.
    std::unique_ptr<StreamingEouAsrManager> loaded(StreamingChunkSize size, std::int64_t debounceMs = 1280,
                                                   bool debugFeatures = false) {
        publish(size);
        auto manager = std::make_unique<StreamingEouAsrManager>(platform::ml::MLModelConfiguration{}, size, debounceMs,
                                                                debugFeatures);
        manager->loadModels(base());
        return manager;
    }

    testkit::EouStandInScripts scripts;
};

// "the quick brown ...": three words, a pause long enough for every chunk size, two more words and
// a closing pause.
inline testkit::EouRecording twoUtterances() {
    return testkit::speakTones({{0, 3}, {1, 3}, {2, 2}, {3, 4}, {0, 40}, {7, 3}, {12, 3}, {0, 40}});
}

}  // namespace vocalith::test
