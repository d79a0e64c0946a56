/*
 * Runs the welcome window's logic against fake probes, voice services and login item, all shared
 * with the fixture so that a test can change them after the window exists. Most tests change a
 * fake, call refresh() or an action, and read back the steps, texts and errors. One test also
 * changes environment variables, which belong to the whole process, and restores them at its end.
 */
#include "../../settings/tests/SettingsFixture.h"
#include "Fakes.h"

#include "app/core/preferences/Welcome.h"

using namespace ostrel;

namespace {

class WelcomeTest : public SettingsTest {
protected:
    // The two lambdas capture the fixture, so a later change to `calendar` or `account` is visible
    // to a Welcome that was already built.
    WelcomeServices services() {
        return {probes, voice, login, [this] { return calendar; }, [this] { return account; }};
    }
    std::shared_ptr<FakeProbes> probes = std::make_shared<FakeProbes>();
    std::shared_ptr<FakeVoice> voice = std::make_shared<FakeVoice>();
    std::shared_ptr<FakeLoginItem> login = std::make_shared<FakeLoginItem>();
    bool calendar = false, account = false;
};

// steps() leaves out the notes step, so it is asked for separately and comes last: five flags from
// the list and one for notes make six.
std::vector<bool> doneFlags(const Welcome& w) {
    std::vector<bool> out;
    for (const auto& s : w.steps()) out.push_back(s.done);
    out.push_back(w.stepDone(Welcome::Step::notes));
    return out;
}

}  // namespace

TEST_F(WelcomeTest, StepsTurnDoneWhenTheirProbesPassAtTheNextRefresh) {
    Welcome welcome(services());
    // With nothing granted or installed only the notes step is done, since it does not depend on a
    // probe.
    EXPECT_EQ(doneFlags(welcome), (std::vector<bool>{false, false, false, false, false, true}));
    for (const auto& s : welcome.steps()) EXPECT_TRUE(s.showsAllow) << s.title;

    calendar = true;
    probes->mic = probes->screenOK = probes->a11y = true;
    voice->installed = true;
    EXPECT_FALSE(welcome.stepDone(Welcome::Step::microphone)) << "probed at refresh only";
    EXPECT_TRUE(welcome.stepDone(Welcome::Step::calendar)) << "the calendar flag is followed live";
    welcome.refresh();
    EXPECT_EQ(doneFlags(welcome), (std::vector<bool>(6, true)));
    for (const auto& s : welcome.steps()) EXPECT_FALSE(s.showsAllow) << s.title;

    // An installed driver that needs an update turns the step back to not done.
    voice->update = true;
    welcome.refresh();
    EXPECT_FALSE(welcome.stepDone(Welcome::Step::noiseCancellation));
    EXPECT_EQ(welcome.steps()[4].help, "Updates the Ostrel Microphone.");
    // No refresh() follows, so the help text has to read the voice services' flags live. Index 4
    // is the noise cancellation step.
    voice->update = false, voice->installed = false;
    EXPECT_EQ(welcome.steps()[4].help, "Installs the Ostrel Microphone.");
}

TEST_F(WelcomeTest, TheNotesStepWantsAnAccountOnlyForCloudNotes) {
    Welcome welcome(services());
    struct Case { const char* mode; bool account; bool done; std::optional<std::string> button; };
    // Only the two "cloud" rows depend on the account. "local" offers a button although the step
    // is already done, and "summaries" gives the same result as "off".
    const Case cases[] = {
        {"off", false, true, std::nullopt},
        {"local", false, true, "Choose a local model"},
        {"cloud", false, false, "Add an API key"},
        {"cloud", true, true, "Change API key"},
        {"summaries", false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        welcome.setNotesMode(c.mode);
        account = c.account;
        welcome.refresh();
        EXPECT_EQ(welcome.stepDone(Welcome::Step::notes), c.done) << c.mode;
        EXPECT_EQ(welcome.notesButton(), c.button) << c.mode;
    }
    // The loop ended on "summaries", so this is the description for that mode.
    EXPECT_EQ(welcome.notesDescription(),
              "Recordings and transcripts only. Everything stays on this computer, and it is free.");
    welcome.setNotesMode("cloud");
    EXPECT_NE(welcome.notesDescription().find("about 15\u00a2 an hour"), std::string::npos)
        << "priced by the chosen model: " << welcome.notesDescription();
}

TEST_F(WelcomeTest, TheLoginItemIsRegisteredOnTheFirstRunOnly) {
    {
        // The inner block destroys the first window before the second is made, so what the second
        // one knows of the first run comes from the stored onboarding state.
        Welcome welcome(services());
        welcome.registerLoginItemOnFirstAppearance();
        EXPECT_TRUE(welcome.loginItem());
        EXPECT_TRUE(login->on);
        welcome.finish();
    }
    EXPECT_TRUE(Welcome::onboarded());
    // Acts like a login item switched off after the first run; the second window must not turn it
    // on again.
    login->on = false;
    Welcome again(services());
    again.registerLoginItemOnFirstAppearance();
    EXPECT_FALSE(again.loginItem());
    // The one change is from the first run.
    EXPECT_EQ(login->changes, 1);

    // From here the fake refuses changes, so the switch has to show the real state, off, and not
    // the requested one.
    login->failure = "no folder";
    again.setLoginItem(true);
    EXPECT_FALSE(again.loginItem()) << "a failed change resets the switch";
    EXPECT_EQ(again.loginItemError(), "no folder");
}

TEST_F(WelcomeTest, AFailedInstallationStaysShownAfterALaterSuccess) {
    Welcome welcome(services());
    voice->installFailure = "Installation was cancelled.";
    welcome.installDriver();
    EXPECT_EQ(welcome.error(), "Installation was cancelled.");
    EXPECT_FALSE(welcome.stepDone(Welcome::Step::noiseCancellation));
    voice->installFailure.reset();
    // The step turns done without a call to refresh() here, so installDriver() brings it up to
    // date itself. The message of the first attempt is still there afterwards.
    welcome.installDriver();
    EXPECT_TRUE(welcome.stepDone(Welcome::Step::noiseCancellation));
    EXPECT_EQ(welcome.error(), "Installation was cancelled.");
}

// The names come in a fixed order: microphone, screen, accessibility. An empty list means that all
// three probes pass.
TEST_F(WelcomeTest, MissingPermissionsListsOnlyTheProbesThatFail) {
    struct Case { bool mic, screen, a11y; std::vector<std::string> missing; };
    const Case cases[] = {
        {true, true, false, {"Accessibility"}},
        {true, true, true, {}},
        {false, false, false, {"Microphone", "Screen & System Audio Recording", "Accessibility"}},
    };
    for (const auto& c : cases) {
        probes->mic = c.mic, probes->screenOK = c.screen, probes->a11y = c.a11y;
        EXPECT_EQ(missingPermissions(*probes), c.missing);
    }
}

// The calendar hint names the settings file the program reads, wherever XDG_CONFIG_HOME puts it:
// it named ~/.config whatever the variable said.
TEST_F(WelcomeTest, TheCalendarHintNamesTheFileTheProgramReads) {
    // Copied into strings because setenv() may invalidate the pointer that getenv() returned.
    const std::string savedConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // The first path lies outside the home folder and is shown in full; the second lies below it
    // and is shortened to "~". In the third row the empty string stands for an unset variable,
    // which leads to ~/.config.
    struct Case {
        const char* home;
        const char* config;
        const char* named;
    } cases[] = {
        {"/home/ana", "/srv/profiles/ana", "/srv/profiles/ana/Ostrel/defaults.json."},
        {"/home/ana", "/home/ana/dotfiles/config", "~/dotfiles/config/Ostrel/defaults.json."},
        {"/home/ana", "", "~/.config/Ostrel/defaults.json."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        ::setenv("HOME", c.home, 1);
        if (*c.config) ::setenv("XDG_CONFIG_HOME", c.config, 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        const std::string hint = Welcome::allowHint(Welcome::Step::calendar);
        // Only the two ends of the hint are pinned: the opening advice and the key with its file.
        EXPECT_TRUE(hint.ends_with(std::string("\"calendarSources\" in ") + c.named)) << hint;
        EXPECT_TRUE(hint.starts_with("No calendar found: add one in your desktop's calendar application")) << hint;
    }
    ::setenv("HOME", savedHome.c_str(), 1);
    // An empty saved value means the variable was unset or empty before; both end up unset.
    if (savedConfig.empty()) ::unsetenv("XDG_CONFIG_HOME");
    else ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}
