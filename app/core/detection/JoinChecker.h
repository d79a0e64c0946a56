#pragma once
// How the detector runs join checks: off its thread, one at a time, with the result handed back
// on its thread. BackgroundJoinChecker is the real one; tests give the detector their own.

#include <functional>
#include <string>

#include "app/core/detection/JoinCheck.h"
#include "platform/concurrency/MainRunLoop.h"
#include "platform/concurrency/SerialExecutor.h"

namespace ostrel {

class JoinChecker {
public:
    virtual ~JoinChecker() = default;
    virtual bool isTrusted() = 0;
    // Starts a check; `done` runs later on the detector's thread with the result.
    virtual void launch(std::string bundleID, std::function<void(JoinCheckResult)> done) = 0;
    virtual std::string lastSeenText() = 0;
};

class BackgroundJoinChecker : public JoinChecker {
public:
    BackgroundJoinChecker(JoinCheck& check, platform::MainRunLoop& main);
    bool isTrusted() override;
    void launch(std::string bundleID, std::function<void(JoinCheckResult)> done) override;
    std::string lastSeenText() override;

private:
    JoinCheck& check_;
    platform::MainRunLoop& main_;
    platform::SerialExecutor worker_{"join check"};
};

}  // namespace ostrel
