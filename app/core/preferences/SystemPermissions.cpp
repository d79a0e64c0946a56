/*
 * Answers the permission checks by asking the platform layer about the sound server, the screen
 * and the accessibility bus. The sound and accessibility clients are made at the first question
 * and then reused.
 */
#include "app/core/preferences/Permissions.h"

#include "platform/accessibility/AccessibilityTree.h"
#include "platform/audio/SoundServer.h"
#include "platform/permissions/Permissions.h"

namespace ostrel {

namespace {

class SystemProbes : public PermissionProbes {
public:
    // One client of each, kept: the window asks every 1.5 s.
    bool microphone() override {
        if (!server_) server_ = platform::audio::makePulseSoundServer();
        return platform::permissions::microphoneAvailable(*server_);
    }
    bool screen() override { return platform::permissions::screenAvailable(); }
    bool accessibility() override {
        if (!tree_) tree_ = platform::accessibility::makeAtspiTree();
        return platform::permissions::accessibilityEnabled(*tree_);
    }

private:
    std::unique_ptr<platform::audio::SoundServer> server_;
    std::unique_ptr<platform::accessibility::AccessibilityTree> tree_;
};

}  // namespace

// Each call makes a new object with its own clients, so callers should keep the result rather than
// ask for it at every check.
std::shared_ptr<PermissionProbes> systemPermissionProbes() { return std::make_shared<SystemProbes>(); }

}  // namespace ostrel
