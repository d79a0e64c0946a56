#pragma once
// The fetch and voice cases' fixture: the fake hub with the Kokoro repository's v3 and base
// revisions, and a fetch context pinned to them whose retries do not wait.

#include <chrono>
#include <stop_token>

#include "Vocalith/synthesis/kokoro/v3assets/KokoroAneV3Assets.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroV3HubLayout.h"

namespace vocalith::test {

class KokoroV3HubTest : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared session outlives each hub
        layout = layOutKokoroV3Hub(hub);
        context.pins = layout.pins;
        context.sleep = [](std::chrono::duration<double>, std::stop_token) {};  // four attempts, no waiting
    }

    KokoroV3Hub layout;
    KokoroAneV3Assets::FetchContext context;
};

}  // namespace vocalith::test
