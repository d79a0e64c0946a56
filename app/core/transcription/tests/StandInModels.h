/*
 * Prepares the process for tests that download and run models without real ones. The constructor
 * redirects XDG_DATA_HOME and the registry's base URL, then registers the scripted recognizer and
 * diarizer and publishes their files on the hub; the destructor undoes the redirection.
 * Environment, base URL and offline flag belong to the whole process, so two overlapping values
 * would overwrite each other's settings.
 */
#pragma once
// The recognizer's and the diarizer's stand-in model sets on a fake hub of their own, and a
// models folder of their own, for as long as the value lives. The recognizer hears "hello" at
// about 0.4 s and "world" at about 2 s of every file (nothing while `silent` is set).

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Vocalith/recognition/asr/AsrModels.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/testkit/FakeHub.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "Vocalith/testkit/diarization/OfflineDiarizerStandIns.h"
#include "platform/testsupport/TempDir.h"

class StandInModels {
public:
    StandInModels() {
        namespace fs = std::filesystem;
        using namespace vocalith;
        // Copied into a string before setenv, which may invalidate the pointer getenv returned.
        if (const char* data = std::getenv("XDG_DATA_HOME")) previousData_ = data;
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        ModelRegistry::setBaseURL(hub.baseUrl());
        hub.setKeepAlive(false);

        const AsrModelVersion version = AsrModelVersion::v3;
        testkit::StandInScripts scripts;
        scripts.prefix = "local-transcriber";
        scripts.joint = std::make_shared<testkit::ScriptedJointTable>(version.blankId());
        scripts.encoderHiddenSize = version.encoderHiddenSize();
        scripts.decoderLayers = version.decoderLayers();
        scripts.fusedFrontEnd = version.hasFusedEncoder();
        // Encoder frames of 80 ms.
        scripts.joint->at(5, {.token = 0}).at(25, {.token = 1});
        // The rule holds a copy of the shared pointer, so a test can flip *silent after
        // construction and later decisions follow it. Returning nullopt leaves the decision to the
        // tokens scripted above: frame 5 is 5 × 80 ms = 0.4 s, frame 25 is 2 s.
        scripts.joint->rule([silent = silent, blank = version.blankId()](std::int64_t, std::int64_t) {
            return *silent ? std::optional(testkit::JointDecisionScript{.token = blank}) : std::nullopt;
        });
        scripts.registerAll();
        const fs::path source = dir / "published" / "asr";
        testkit::writeParakeetModelSet(source, version, scripts, {{0, "\u2581hello"}, {1, "\u2581world"}});
        for (const auto& e : fs::recursive_directory_iterator(source))
            if (e.is_regular_file())
                hub.writeFile(std::string(version.repo().remotePath()), fs::relative(e.path(), source).generic_string(),
                              testsupport::readFile(e.path()));

        diarizer.prefix = "local-transcriber-diarizer";
        diarizer.behaviour = testkit::OfflineDiarizerStandIns::Behaviour::zeroCost;
        diarizer.registerAll();
        diarizer.writeRepository(hub.root() / "Quenmar/speaker-diarization-coreml");
    }
    // Runs before the members are destroyed, so the settings stop naming the folder and hub while
    // both still exist. Offline mode is cleared in case a test turned it on.
    ~StandInModels() {
        vocalith::ModelRegistry::setBaseURL(std::nullopt);
        vocalith::HubConnection::offlineMode = false;
        if (previousData_) ::setenv("XDG_DATA_HOME", previousData_->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
    }
    // Each comparison adds 0 or 1, so repeated requests for one file count again.
    std::size_t fileRequests() const {
        std::size_t n = 0;
        for (const auto& r : hub.requests()) n += r.path.find("/resolve/") != std::string::npos;
        return n;
    }

    // Must stay declared before hub, whose initializer uses it.
    testsupport::TempDir dir{"stand-in-models"};
    vocalith::testkit::FakeHub hub{dir / "hub"};
    vocalith::testkit::OfflineDiarizerStandIns diarizer;
    std::shared_ptr<bool> silent = std::make_shared<bool>(false);

private:
    std::optional<std::string> previousData_;
};
