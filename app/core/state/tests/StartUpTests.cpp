#include "StateFixture.h"

namespace ostrel::testing {
namespace {

class StateStartUpTest : public StateTest {};

TEST_F(StateStartUpTest, SetUpInstallsEveryServiceOnce) {
    relay->invite = "INVITE";
    start();
    EXPECT_TRUE(state->isSetUp());
    EXPECT_EQ(installer->oldCopiesRemoved, 1);
    EXPECT_EQ(detector->starts, 1);
    EXPECT_TRUE(detector->warming && detector->started && detector->ended);
    EXPECT_TRUE(recorder->streamError);
    EXPECT_EQ(noise->starts, 1);
    EXPECT_EQ(notifier->authorisations, 1);
    EXPECT_EQ(calendar->accessRequests, 1);
    EXPECT_EQ(relay->registered, std::vector<std::string>{"INVITE"});
    // Registered defaults are in place.
    EXPECT_TRUE(defaults->boolean("autoRecord"));
}

}  // namespace
}  // namespace ostrel::testing
