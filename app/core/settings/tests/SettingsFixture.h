/*
 * Swaps the process-wide defaults, keychain store and bundle for private ones around each test and
 * puts the former ones back afterwards. Tests change settings through the fixture's members, begin
 * a new launch with relaunch() and install an information dictionary with ship().
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "app/core/keychain/Keychain.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/testsupport/TempDir.h"

// Fresh user defaults, an empty keychain and an empty information dictionary for each test.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousDefaults_ = platform::defaults::UserDefaults::setStandard(defaults);
        previousStore_ = ostrel::setKeychainStore(keychain);
        previousBundle_ = platform::bundle::Bundle::setMain(std::make_shared<const platform::bundle::Bundle>());
    }
    void TearDown() override {
        platform::defaults::UserDefaults::setStandard(previousDefaults_);
        ostrel::setKeychainStore(previousStore_);
        platform::bundle::Bundle::setMain(previousBundle_);
    }

    // The next launch: stored values stay, the registration domain is gone.
    void relaunch() {
        // A second object on the same file sees just what was saved to it. previousDefaults_ stays
        // as SetUp() left it, so TearDown() still restores the right one.
        defaults = std::make_shared<platform::defaults::UserDefaults>(defaults->file());
        platform::defaults::UserDefaults::setStandard(defaults);
    }

    // Each call replaces the whole dictionary: entries from an earlier call are gone.
    void ship(const nlohmann::json& info) {
        testsupport::writeFile(dir / "Info.json", info.dump());
        platform::bundle::Bundle::setMain(
            std::make_shared<const platform::bundle::Bundle>(platform::bundle::Bundle::fromFile(dir / "Info.json")));
    }

    // Meets the three conditions of RelayConnection::isActive(): the switch, an https address and
    // a stored token.
    void connectRelay(const char* token = "token") {
        defaults->set("useRelay", true);
        defaults->set("relayURL", "https://relay.example");
        keychain->write("relay-device-token", token);
    }

    // Declared before defaults, whose initialiser takes its path from it, and therefore destroyed
    // after it.
    testsupport::TempDir dir;
    std::shared_ptr<platform::defaults::UserDefaults> defaults =
        std::make_shared<platform::defaults::UserDefaults>(dir / "Ostrel" / "defaults.json");
    std::shared_ptr<platform::secrets::InMemorySecretStore> keychain =
        std::make_shared<platform::secrets::InMemorySecretStore>();

private:
    std::shared_ptr<platform::defaults::UserDefaults> previousDefaults_;
    std::shared_ptr<platform::secrets::SecretStore> previousStore_;
    std::shared_ptr<const platform::bundle::Bundle> previousBundle_;
};
