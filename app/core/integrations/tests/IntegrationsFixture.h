/*
 * Swaps the process-wide defaults, keychain store and main bundle for per-test ones in SetUp and
 * puts the previous ones back in TearDown. environment() builds what an IntegrationStore runs on:
 * a real HTTP client, plus a sleep and a clock that both act on the fixture's own fields, so a
 * wait shows up in waits and in later readings of now.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/core/integrations/IntegrationStore.h"
#include "app/core/keychain/Keychain.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/http/HttpClient.h"
#include "platform/secrets/SecretStore.h"
#include "platform/testsupport/TempDir.h"

// Fresh user defaults and keychain, a shipped version, and a delivery clock that the waits move
// forward instead of sleeping.
class IntegrationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousDefaults_ = platform::defaults::UserDefaults::setStandard(defaults);
        previousStore_ = ostrel::setKeychainStore(keychain);
        // Must be written before the bundle is loaded from it below. The delivery tests expect
        // this version in the User-Agent.
        testsupport::writeFile(dir / "Info.json", R"({"CFBundleShortVersionString": "2.3"})");
        previousBundle_ = platform::bundle::Bundle::setMain(
            std::make_shared<const platform::bundle::Bundle>(platform::bundle::Bundle::fromFile(dir / "Info.json")));
    }
    void TearDown() override {
        platform::defaults::UserDefaults::setStandard(previousDefaults_);
        ostrel::setKeychainStore(previousStore_);
        platform::bundle::Bundle::setMain(previousBundle_);
    }

    ostrel::DeliveryEnvironment environment() {
        platform::http::ClientConfiguration configuration;
        // A redirect comes back as a plain answer, which leaves the choice to follow it to the
        // delivery code.
        configuration.followRedirects = false;
        ostrel::DeliveryEnvironment e;
        e.client = std::make_shared<platform::http::HttpClient>(configuration);
        // Captures this, so a store built on it must not outlive the fixture. The hook runs before
        // the clock moves: a first wait of 5 takes it from 09:05:07 to 09:05:12.
        e.sleep = [this](std::chrono::seconds wait, std::stop_token) {
            waits.push_back(static_cast<int>(wait.count()));
            if (onSleep) onSleep();
            clock += wait;
        };
        e.now = [this] { return clock; };
        return e;
    }

    // Declared before defaults, whose initialiser uses this path.
    testsupport::TempDir dir;
    std::shared_ptr<platform::defaults::UserDefaults> defaults =
        std::make_shared<platform::defaults::UserDefaults>(dir / "Ostrel" / "defaults.json");
    std::shared_ptr<platform::secrets::InMemorySecretStore> keychain =
        std::make_shared<platform::secrets::InMemorySecretStore>();
    ostrel::Date clock = std::chrono::sys_days(std::chrono::year(2025) / 3 / 4) + std::chrono::hours(9) +
                         std::chrono::minutes(5) + std::chrono::seconds(7);
    std::vector<int> waits;
    std::function<void()> onSleep;

private:
    std::shared_ptr<platform::defaults::UserDefaults> previousDefaults_;
    std::shared_ptr<platform::secrets::SecretStore> previousStore_;
    std::shared_ptr<const platform::bundle::Bundle> previousBundle_;
};
