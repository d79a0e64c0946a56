#include "app/core/detection/JoinChecker.h"

namespace ostrel {

BackgroundJoinChecker::BackgroundJoinChecker(JoinCheck& check, platform::MainRunLoop& main)
    : check_(check), main_(main) {}

bool BackgroundJoinChecker::isTrusted() { return check_.isTrusted(); }

void BackgroundJoinChecker::launch(std::string bundleID, std::function<void(JoinCheckResult)> done) {
    worker_.post([this, bundleID = std::move(bundleID), done = std::move(done)]() mutable {
        JoinCheckResult result = check_.run(bundleID);
        main_.post([done = std::move(done), result] { done(result); });
    });
}

std::string BackgroundJoinChecker::lastSeenText() { return JoinCheck::lastSeenText(); }

}  // namespace ostrel
