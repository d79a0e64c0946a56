#pragma once
// The session and the streaming variants on scripted stand-ins published on a local hub: the
// Parakeet v3 set of tone-coded models (tone k speaks "w<k>") and the end-of-utterance, Nemotron
// and unified sets, all fetched into the test's own models folder, so every test goes the whole
// road.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "RecognizerFixture.h"
#include "Vocalith/recognition/slidingwindow/SlidingWindowAsrSession.h"
#include "Vocalith/recognition/slidingwindow/StreamingModelVariant.h"
#include "Vocalith/recognition/streaming/StreamingEouAsrManager.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/recognition/streaming/EouRecordings.h"
#include "Vocalith/testkit/recognition/nemotron/NemotronStandIns.h"
#include "Vocalith/testkit/recognition/streaming/EouStandIns.h"
#include "Vocalith/testkit/recognition/streaming/UnifiedStandIns.h"

namespace vocalith::testing {

namespace fs = std::filesystem;

// Captures the log like ScopedCapture and holds every writer of `message` until released.
class HoldingSink : public platform::log::CapturingSink {
public:
    explicit HoldingSink(std::string message) : message_(std::move(message)) {}
    void write(const platform::log::Entry& entry) override {
        CapturingSink::write(entry);
        if (entry.message != message_) return;
        std::unique_lock lock(mutex_);
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
    }
    std::int64_t held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    const std::string message_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t held_ = 0;
    bool released_ = false;
};

class SessionTest : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        env.set("XDG_DATA_HOME", (dir / "data").string());
        static std::atomic<int> sets{0};
        eou.prefix = "session-eou-" + std::to_string(++sets);
        eou.registerAll();
        nemotron.prefix = "session-nemotron-" + std::to_string(sets);
        nemotron.registerAll();
        unified.prefix = "session-unified-" + std::to_string(sets);
        unified.registerAll();
    }

    void upload(const std::string& repo, const std::string& subPath, const fs::path& folder) {
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                hub.writeFile(repo, subPath + fs::relative(e.path(), folder).generic_string(),
                              testsupport::readFile(e.path()));
    }
    // The tone-coded v3 set, where AsrModels fetches it from.
    void publishParakeet() {
        fs::path folder;
        for (const auto& e : fs::directory_iterator(parakeet.dir.path()))
            if (e.is_directory()) folder = e.path();
        upload(std::string(AsrModelVersion(AsrModelVersion::v3).repo().remotePath()), "", folder);
    }
    void publishEou(StreamingChunkSize size) {
        const auto folder = dir / "published" / std::string(size.modelSubdirectory());
        testkit::writeEouModelFolder(folder, eou, size);
        const auto repo = StreamingEouAsrManager::repo(size);
        upload(std::string(repo.remotePath()), std::string(*repo.subPath()) + "/", folder);
    }

    // As the repository holds it: the metadata, the fused model and the preprocessor included.
    void publishNemotron(NemotronChunkSize size) {
        const auto folder = dir / "published" / size.subdirectory();
        testkit::NemotronModelSetOptions options;
        options.fused = options.metadata = options.preprocessor = true;
        testkit::writeNemotronModelFolder(folder, nemotron, size, options);
        const auto repo = size.repo();
        upload(std::string(repo.remotePath()), std::string(*repo.subPath()) + "/", folder);
    }
    // Every preset's streaming encoders and the offline encoders.
    void publishUnified() {
        const auto folder = dir / "published" / "unified";
        testkit::writeUnifiedModelFolder(folder, unified);
        upload(std::string(Repo(Repo::parakeetUnified).remotePath()), "", folder);
    }
    void publishAllVariants() {
        for (const auto size : {StreamingChunkSize::ms160, StreamingChunkSize::ms320, StreamingChunkSize::ms1280})
            publishEou(size);
        for (const auto size : NemotronChunkSize::allCases()) publishNemotron(size);
        publishUnified();
    }

    // Messages of `category` containing `part`, in order.
    std::vector<std::string> lines(const std::string& category, const std::string& part = "") const {
        std::vector<std::string> out;
        for (const auto& e : log.entries())
            if (e.category == category && e.message.find(part) != std::string::npos) out.push_back(e.message);
        return out;
    }
    std::vector<std::string> sessionLines(const std::string& part = "") const {
        return lines("SlidingWindowSession", part);
    }

    tonecoded::Models parakeet;
    testkit::EouStandInScripts eou;
    testkit::NemotronStandInScripts nemotron;
    testkit::UnifiedStandInScripts unified;
};

// The words of a tone-coded recording, as the sliding-window recognizer renders them.
inline std::string words(const tonecoded::Recording& r) {
    std::string out;
    for (const auto& t : r.expected) out += (out.empty() ? "w" : " w") + std::to_string(t.token);
    return out;
}

// Three words, a pause long enough for every end-of-utterance chunk size, two more words, a pause.
inline testkit::EouRecording eouSpeech() {
    return testkit::speakTones({{0, 3}, {1, 3}, {2, 2}, {3, 4}, {0, 40}, {7, 3}, {12, 3}, {0, 40}});
}

// Feeds the whole recording in 20 ms buffers and returns the final text.
inline std::string transcribe(SlidingWindowAsrManager& stream, const tonecoded::Recording& r) {
    for (std::size_t at = 0; at < r.samples.size(); at += bufferSamples)
        stream.streamAudio(monoBuffer(std::span(r.samples).subspan(at, std::min<std::size_t>(bufferSamples, r.samples.size() - at))));
    return stream.finish();
}

}  // namespace vocalith::testing
