#pragma once
// A fake model hub that serves the TorchScript grapheme-to-phoneme stand-ins as the Kokoro
// repository, with the synthesis cache in the test's folder and CI cleared, so that the models
// travel the whole road: hub, download into the cache, load, run. The torch test binaries register
// the TorchScript backend themselves.

#include <filesystem>
#include <optional>

#include "Vocalith/testkit/HubFixture.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith::test {

class G2PStandInHubTest : public HubTest {
protected:
    // `standIns`: the folder make_g2p_standins.py wrote.
    void publishG2PStandIns(const std::filesystem::path& standIns) {
        hub.setKeepAlive(false);
        env.set("XDG_CACHE_HOME", (dir / "cache").string()).set("CI", std::nullopt);
        for (const auto& e : std::filesystem::recursive_directory_iterator(standIns))
            if (e.is_regular_file() && e.path().filename() != "stamp")
                hub.writeFile("Quenmar/kokoro-82m-coreml",
                              std::filesystem::relative(e.path(), standIns).generic_string(),
                              testsupport::readFile(e.path()));
    }
};

}  // namespace vocalith::test
