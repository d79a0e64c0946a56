/*
 * In-memory versions of the login item, the voice services and the permission probes, which tests
 * steer by setting public fields. Queries return the fields as they are at that moment, and
 * changes either update them or return the failure the test has set.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/preferences/AudioSettings.h"
#include "app/core/preferences/LoginItem.h"
#include "app/core/preferences/Permissions.h"

// A login item whose changes succeed or fail on demand.
struct FakeLoginItem : ostrel::LoginItem {
    bool on = false;
    std::optional<std::string> failure;
    int changes = 0;
    bool enabled() const override { return on; }
    std::optional<std::string> setEnabled(bool value) override {
        // Counted before the failure check, so refused changes count as well.
        ++changes;
        // A set failure leaves `on` as it was.
        if (failure) return failure;
        on = value;
        return std::nullopt;
    }
};

// The flags are independent: install() and uninstall() do not touch `loaded`, so a test has to set
// it to imitate the sound server.
struct FakeVoice : ostrel::VoiceServices {
    bool loaded = false, isCleaning = false, installed = false, update = false;
    std::optional<std::string> noiseError, installFailure, uninstallFailure;
    // Names the commands in call order, failed ones included.
    std::vector<std::string> calls;
    bool driverLoaded() const override { return loaded; }
    bool cleaning() const override { return isCleaning; }
    std::optional<std::string> lastError() const override { return noiseError; }
    bool driverInstalled() const override { return installed; }
    bool needsUpdate() const override { return update; }
    std::optional<std::string> install() override {
        calls.push_back("install");
        // Only a successful install clears a pending update.
        if (!installFailure) installed = true, update = false;
        return installFailure;
    }
    std::optional<std::string> uninstall() override {
        calls.push_back("uninstall");
        if (!uninstallFailure) installed = false;
        return uninstallFailure;
    }
};

struct FakeProbes : ostrel::PermissionProbes {
    bool mic = false, screenOK = false, a11y = false;
    bool microphone() override { return mic; }
    bool screen() override { return screenOK; }
    bool accessibility() override { return a11y; }
};
