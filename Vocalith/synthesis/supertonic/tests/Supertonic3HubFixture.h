#pragma once
// Shared by the store's, the synthesizer's and the manager's tests: the fake hub, the scripted
// stand-ins with their recorder, a models folder, and a deterministic noise source.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Vocalith/synthesis/supertonic/Supertonic3Error.h"
#include "Vocalith/synthesis/supertonic/Supertonic3NoiseSource.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Voice.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/supertonic/Supertonic3StandIns.h"

namespace supertonic_test {

namespace fs = std::filesystem;
using vocalith::Repo;
using vocalith::Supertonic3Error;

// The k-th draw of the deterministic source: 24 bits that walk the whole range.
inline std::uint32_t countingBits(std::uint64_t k) { return static_cast<std::uint32_t>((k * 2654435761u + 12345u) & 0xFFFFFFu); }

// Installs the counting source for the calling thread and counts its draws.
class CountingSource {
public:
    CountingSource() : guard_([this] { return countingBits(draws++); }) {}
    std::uint64_t draws = 0;

private:
    vocalith::Supertonic3NoiseSource::ScopedSource guard_;
};

// The Gaussian the synthesizer makes of draws k and k + 1 of the counting source.
inline float countingGaussian(std::uint64_t k) {
    const float u1 = static_cast<float>(countingBits(k)) * 0x1p-24f;
    const float u2 = static_cast<float>(countingBits(k + 1)) * 0x1p-24f;
    return vocalith::Supertonic3NoiseSource::gaussian(u1, u2);
}

class Supertonic3HubTest : public vocalith::test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        env.set("XDG_CACHE_HOME", (dir / "cache").string());
        vocalith::testkit::registerSupertonic3Scripts(prefix, recorder);
    }
    // The repository, complete, in the models folder (no fetch needed).
    fs::path cached(const std::vector<std::string>& omit = {},
                    vocalith::testkit::Supertonic3EstimatorOutput output = vocalith::testkit::Supertonic3EstimatorOutput::exact,
                    std::int64_t sampleRate = 44100) {
        const fs::path folder = models / "supertonic-3";
        vocalith::testkit::writeSupertonic3Bundles(folder, prefix, omit, output);
        vocalith::testkit::writeSupertonic3DataFiles(folder, sampleRate);
        return folder;
    }
    // The repository on the fake hub only.
    void published() {
        const fs::path folder = dir / "published";
        vocalith::testkit::writeSupertonic3Bundles(folder, prefix);
        vocalith::testkit::writeSupertonic3DataFiles(folder);
        publishFolder(Repo::supertonic3, folder);
    }
    // A stock voice's style as its file holds it.
    static vocalith::Supertonic3VoiceStyle style(const std::string& raw = "M1") {
        return {raw, vocalith::testkit::supertonic3TtlValues(raw), {1, 50, 256},
                vocalith::testkit::supertonic3DpValues(raw), {1, 8, 16}};
    }
    static Supertonic3Error failure(const std::function<void()>& f) {
        const auto e = vocalith::test::catchError<Supertonic3Error>(f);
        EXPECT_TRUE(e) << "no Supertonic3Error";
        return e ? *e : Supertonic3Error::emptyText();
    }
    std::size_t modelCalls() const {
        return recorder.countRole("TextEncoder") + recorder.countRole("DurationPredictor") +
               recorder.countRole("VectorEstimator") + recorder.countRole("Vocoder");
    }

    // Scripts stay registered after the test: each fixture gets a prefix of its own, and the
    // recorder lives as long as the process.
    std::string prefix = "supertonic-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    vocalith::testkit::Supertonic3Recorder& recorder = *new vocalith::testkit::Supertonic3Recorder;
    fs::path models = dir / "models";
};

}  // namespace supertonic_test
