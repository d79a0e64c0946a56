#pragma once
// Shared by the store's, the inference's and the manager's tests (and the torch road): the fake
// hub, the scripted stand-ins with their recorder, a models folder and the samples the stand-ins
// give.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Vocalith/synthesis/paradee/ParadeeError.h"
#include "Vocalith/synthesis/paradee/ParadeeInference.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/paradee/ParadeeStandIns.h"

namespace paradee_test {

namespace fs = std::filesystem;
using vocalith::ParadeeError;
using vocalith::Repo;
using Ids = std::vector<std::int32_t>;

// What the stand-ins give for these ids: 600 samples per frame of noise + id / 1000, the frames of
// each token its stand-in duration over the speed.
inline std::vector<float> expectedSamples(const Ids& ids, std::uint64_t seed, float speed = 1.0f) {
    std::vector<float> durations;
    for (const auto id : ids) durations.push_back(vocalith::testkit::paradeeStandInDuration(id));
    const auto frames = vocalith::paradeeFrameCounts(durations, speed);
    const std::int64_t total = vocalith::paradeeTotalFrames(frames);
    auto samples = vocalith::ParadeeNoise::generate(seed, static_cast<std::size_t>(600 * total));
    std::size_t n = 0;
    for (std::size_t j = 0; j < ids.size(); ++j)
        for (std::int64_t k = 0; k < 600 * frames[j]; ++k, ++n) samples[n] += static_cast<float>(ids[j]) / 1000.0f;
    return samples;
}

inline ParadeeError failure(const std::function<void()>& f) {
    const auto e = vocalith::test::catchError<ParadeeError>(f);
    EXPECT_TRUE(e) << "no ParadeeError";
    return e ? *e : ParadeeError::notInitialized();
}

class ParadeeHubTest : public vocalith::test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        env.set("XDG_CACHE_HOME", (dir / "cache").string()).set("CI", std::nullopt);
        vocalith::testkit::registerParadeeScripts(prefix, recorder);
    }
    // The variant's folder, complete, in the models folder (no fetch needed).
    fs::path cached(const std::string& subdirectory = "int8", const vocalith::testkit::ParadeeStandInFaults& faults = {}) {
        const fs::path folder = models / "paradee-8m-coreml" / subdirectory;
        vocalith::testkit::writeParadeeBundles(folder, prefix, faults);
        return folder;
    }
    // Both variants on the fake hub only.
    void published() {
        for (const Repo repo : {Repo(Repo::paradeeInt8), Repo(Repo::paradeeFp32)}) {
            const fs::path folder = dir / "published" / std::string(*repo.subPath());
            vocalith::testkit::writeParadeeBundles(folder, prefix);
            publishFolder(repo, folder);
        }
    }

    // Scripts stay registered after the test: each fixture gets a prefix of its own, and the
    // recorder lives as long as the process.
    std::string prefix = "paradee-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    vocalith::testkit::ParadeeRecorder& recorder = *new vocalith::testkit::ParadeeRecorder;
    fs::path models = dir / "models";
};

}  // namespace paradee_test
