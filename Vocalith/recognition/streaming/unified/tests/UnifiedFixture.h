#pragma once
// The unified recognizers on scripted stand-ins published on a local hub: tests go the whole road
// (hub, cache, load, decode) unless they load a folder on purpose.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "Vocalith/registry/Repo.h"
#include "Vocalith/recognition/streaming/unified/StreamingUnifiedAsrManager.h"
#include "Vocalith/recognition/streaming/unified/UnifiedAsrManager.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/recognition/streaming/EouRecordings.h"
#include "Vocalith/testkit/recognition/streaming/UnifiedStandIns.h"
#include "platform/ml/MLModel.h"

namespace vocalith::test {

class UnifiedTest : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        static std::atomic<int> sets{0};
        scripts.prefix = "unified-" + std::to_string(++sets);
        scripts.registerAll();
    }

    testkit::UnifiedStandInControl& control() { return *scripts.control; }
    std::filesystem::path root() const { return dir / "Models"; }

    std::filesystem::path writeSet(const std::string& name = "set", const testkit::UnifiedModelSetOptions& options = {}) {
        const auto folder = dir / "sets" / name;
        std::filesystem::remove_all(folder);
        testkit::writeUnifiedModelFolder(folder, scripts, options);
        return folder;
    }

    // Publishes the stand-in set on the hub, as the repository holds it.
    void publish(const testkit::UnifiedModelSetOptions& options = {}) {
        const auto folder = writeSet("published", options);
        const Repo repo = Repo::parakeetUnified;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                hub.writeFile(std::string(repo.remotePath()), std::filesystem::relative(e.path(), folder).generic_string(),
                              testsupport::readFile(e.path()));
    }

    std::unique_ptr<StreamingUnifiedAsrManager> streaming(UnifiedConfig config = UnifiedConfig::preset2080ms()) {
        publish();
        auto m = std::make_unique<StreamingUnifiedAsrManager>(platform::ml::MLModelConfiguration{}, config);
        m->loadModels(root());
        return m;
    }

    std::unique_ptr<UnifiedAsrManager> offline() {
        publish();
        auto m = std::make_unique<UnifiedAsrManager>(platform::ml::MLModelConfiguration{});
        m->loadModels(root());
        return m;
    }

    // The encoder's window-local frames and the joint's answers, by global frame: a rule that
    // emits `token` on every frame whose local index is in `frames`, once per frame.
    void emitAt(std::map<std::int64_t, std::int64_t> tokens) {
        control().setJointRule([tokens](const float* frame, std::int64_t last) -> std::optional<std::int64_t> {
            const auto it = tokens.find(std::llround(frame[testkit::UnifiedFrameElement::localIndex]));
            if (it != tokens.end() && it->second != last) return it->second;
            return testkit::unifiedBlank;
        });
    }

    // A folder of deaf stand-ins (silent encoder, blank joint) under scripts of their own, so that
    // a model taken from it shows in the transcript.
    std::filesystem::path writeDeafSet(const std::string& name, const testkit::UnifiedModelSetOptions& options) {
        deaf.prefix = scripts.prefix + "-deaf";
        deaf.control->zeroCost = true;
        deaf.control->setJointRule([](const float*, std::int64_t) { return testkit::unifiedBlank; });
        deaf.registerAll();
        const auto folder = dir / "sets" / name;
        std::filesystem::remove_all(folder);
        testkit::writeUnifiedModelFolder(folder, deaf, options);
        return folder;
    }

    static testkit::UnifiedModelSetOptions omitting(std::set<std::string> files, std::set<std::string> outputs = {}) {
        testkit::UnifiedModelSetOptions options;
        options.omitFiles = std::move(files);
        options.omitOutputs = std::move(outputs);
        return options;
    }
    // The decoder and joint with 4-wide encoder frames, no encoders.
    static testkit::UnifiedModelSetOptions decoderOnly(std::set<std::string> omitOutputs = {}) {
        testkit::UnifiedModelSetOptions options;
        options.encoderWidth = 4;
        options.streaming.clear();
        options.offline = false;
        options.omitOutputs = std::move(omitOutputs);
        return options;
    }
    static testkit::UnifiedModelSetOptions withoutStreamingEncoders() {
        testkit::UnifiedModelSetOptions options;
        options.streaming.clear();
        return options;
    }

    testkit::UnifiedStandInScripts scripts, deaf;
};

// Speech for the stand-ins: tone k says "w<k>"; the transcript and token times are known.
inline testkit::EouRecording sentence() {
    return testkit::speakTones({{0, 5}, {3, 4}, {0, 2}, {7, 3}, {12, 4}, {0, 6}, {5, 3}, {0, 3}, {20, 5}, {2, 3}, {0, 12}});
}

}  // namespace vocalith::test
