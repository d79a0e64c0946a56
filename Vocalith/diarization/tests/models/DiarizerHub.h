/*
 * Gives tests a download setup that stays on the local machine: a temporary folder holds both the
 * hub's files and the model cache, and the log is captured. SetUp points the registry at the hub
 * and then fills the repository; TearDown resets the base address and the offline flag, which are
 * process-wide and would leak into later tests. A derived fixture calls this SetUp first and then
 * adds its own files under the hub's root.
 */
#pragma once
// A fake hub serving stand-in models of the offline diarizer's repository under the registry's
// base address, and a models folder of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Vocalith/diarization/offline/OfflineDiarizerModels.h"
#include "Vocalith/download/HubConnection.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/testkit/FakeHub.h"
#include "Vocalith/testkit/diarization/OfflineDiarizerStandIns.h"
#include "platform/log/Log.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith::test {

inline constexpr const char* diarizerRepoId = "Quenmar/speaker-diarization-coreml";

// Replaces existing content. The temporary stream closes at the end of its statement, so the file
// is complete on return.
inline void writeText(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class DiarizerHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModelRegistry::setBaseURL(hub.baseUrl());
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        standIns.registerAll();
        standIns.writeRepository(hub.root() / diarizerRepoId);
    }
    void TearDown() override {
        ModelRegistry::setBaseURL(std::nullopt);
        HubConnection::offlineMode = false;
    }
    std::filesystem::path models() const { return dir / "Models"; }
    std::filesystem::path folder() const { return models() / "speaker-diarization"; }
    // Counts file downloads only; other hub requests lack "/resolve/".
    std::size_t fileRequests() const {
        std::size_t n = 0;
        for (const auto& r : hub.requests()) n += r.path.find("/resolve/") != std::string::npos;
        return n;
    }
    // Compares the start of a message, so a variable tail such as an error text may follow.
    bool logged(const std::string& prefix) const {
        for (const auto& e : log.entries())
            if (e.message.rfind(prefix, 0) == 0) return true;
        return false;
    }

    // Declared before the hub, whose root lies inside it, so it is created earlier and destroyed
    // later.
    testsupport::TempDir dir{"diarizer-models"};
    testkit::FakeHub hub{dir / "hub"};
    testkit::OfflineDiarizerStandIns standIns = [] {
        testkit::OfflineDiarizerStandIns s;
        s.prefix = "hub-diarizer";
        s.behaviour = testkit::OfflineDiarizerStandIns::Behaviour::zeroCost;
        return s;
    }();
    platform::log::ScopedCapture log;
};

}  // namespace vocalith::test
