/*
 * Checks the audio tab's status, buttons and messages against a fake voice service, and the
 * integrations tab against a real store and the fixture's keychain. Audio commands are accepted at
 * once but their work goes through a queue that the test drains by hand, so each test can look at
 * the state before and after the command runs. The integrations tests edit through the tab and
 * then read the store, a second store or the keychain to see where the change ended up. Forced
 * keychain failures show what the tab keeps and what it reports.
 */
#include "../../settings/tests/SettingsFixture.h"
#include "Fakes.h"

#include <deque>

#include "app/core/preferences/AudioSettings.h"
#include "app/core/preferences/IntegrationsSettings.h"
#include "app/core/settings/Settings.h"

using namespace ostrel;

namespace {

// `voice` is declared before `audio` because members are built in declaration order and `audio` is
// initialised from it. The test keeps its own pointer to the fake, so flags changed later are seen
// by `audio`.
class AudioSettingsTest : public SettingsTest {
protected:
    std::shared_ptr<FakeVoice> voice = std::make_shared<FakeVoice>();
    AudioSettings audio{voice};
    std::deque<std::function<void()>> queue;
    // Stores the work instead of running it, which holds a command in its running state until
    // drain().
    std::function<void(std::function<void()>)> post = [this](std::function<void()> f) { queue.push_back(std::move(f)); };
    // Takes each function off the queue before calling it, so a function that posts more work only
    // appends to the queue and the loop picks that up too.
    void drain() {
        while (!queue.empty()) {
            auto f = std::move(queue.front());
            queue.pop_front();
            f();
        }
    }
};

std::vector<std::string> titles(const std::vector<AudioSettings::Button>& buttons) {
    std::vector<std::string> out;
    for (const auto& b : buttons) out.push_back(b.title);
    return out;
}

}  // namespace

TEST_F(AudioSettingsTest, StatusAndButtonsFollowTheDriver) {
    struct Case {
        bool cleaning, loaded, installed, update;
        const char* status;
        std::vector<std::string> buttons;
    };
    // Cleaning decides the status text even when nothing is loaded or installed, as in the last
    // row. The buttons depend on `installed` and `update` alone: a pending update replaces both
    // Reinstall and Uninstall with one button, whether or not the driver is loaded.
    const Case cases[] = {
        {false, false, false, false, "Not installed", {"Install driver"}},
        {false, false, true, false, "Installed, waiting for the sound server to load it", {"Reinstall", "Uninstall"}},
        {false, false, true, true, "Installed, waiting for the sound server to load it", {"Update driver"}},
        {false, true, true, true, "Installed", {"Update driver"}},
        {false, true, true, false, "Installed", {"Reinstall", "Uninstall"}},
        {true, false, false, false, "Cleaning your microphone now", {"Install driver"}},
    };
    for (const auto& c : cases) {
        // The same `audio` object serves all rows, so status() and buttons() have to follow the
        // fake's flags as they change.
        voice->isCleaning = c.cleaning, voice->loaded = c.loaded, voice->installed = c.installed, voice->update = c.update;
        // The streamed flags name the failing row: 0110 is an installed driver that is not loaded
        // and has an update.
        EXPECT_EQ(audio.status().text, c.status) << c.cleaning << c.loaded << c.installed << c.update;
        EXPECT_EQ(titles(audio.buttons()), c.buttons) << c.cleaning << c.loaded << c.installed << c.update;
    }
}

TEST_F(AudioSettingsTest, ButtonsAreDisabledWhileACommandRuns) {
    // ASSERT stops the test here if the command is refused, since the checks below presume that
    // one is pending.
    ASSERT_TRUE(audio.run(AudioSettings::Command::install, post));
    EXPECT_TRUE(audio.working());
    EXPECT_FALSE(audio.buttonsEnabled());
    EXPECT_TRUE(voice->calls.empty()) << "the command waits until the window has drawn the progress";
    EXPECT_FALSE(audio.run(AudioSettings::Command::uninstall, post)) << "no second command while one runs";
    drain();
    // Exactly one call also proves that the refused uninstall was not queued for later.
    EXPECT_EQ(voice->calls, std::vector<std::string>{"install"});
    EXPECT_TRUE(audio.buttonsEnabled());
    // The fake's install() sets `installed` but leaves `loaded` false, so the status stops at
    // waiting for the sound server.
    EXPECT_EQ(audio.status().text, "Installed, waiting for the sound server to load it");
}

TEST_F(AudioSettingsTest, TheTabsOwnFailureComesBeforeTheNoiseControllers) {
    voice->noiseError = "No physical microphone found.";
    EXPECT_EQ(audio.message(), "No physical microphone found.");
    voice->installFailure = "Installation was cancelled.";
    audio.run(AudioSettings::Command::install, post);
    drain();
    EXPECT_FALSE(audio.working());
    EXPECT_EQ(audio.message(), "Installation was cancelled.");
    voice->uninstallFailure = std::nullopt;
    // Nothing has been drained when the message is checked, so it is run() itself that clears the
    // old failure, not the end of the command. With that gone, the noise controller's error shows
    // through again.
    audio.run(AudioSettings::Command::uninstall, post);
    EXPECT_EQ(audio.message(), "No physical microphone found.") << "starting a command clears the tab's own";
    drain();
}

TEST_F(AudioSettingsTest, CleaningOptionsAreDisabledWhenTheMicrophoneIsOff) {
    EXPECT_EQ(audio.micMode(), "justMe");
    EXPECT_TRUE(audio.autoSwitchMic());
    EXPECT_FALSE(audio.highQuality());
    audio.setHighQuality(true);
    audio.setAutoSwitchMic(false);
    // Switching the microphone off disables the options but keeps their values: high quality stays
    // true and automatic switching stays false.
    audio.setMicMode("off");
    EXPECT_EQ(MicMode::current(), MicMode::off);
    EXPECT_FALSE(audio.cleaningOptionsEnabled());
    EXPECT_TRUE(audio.highQuality());
    EXPECT_FALSE(audio.autoSwitchMic());
    audio.setMicMode("room");
    EXPECT_TRUE(audio.cleaningOptionsEnabled());
    // Reads the stored default directly, to show that going through "off" and back to "room" did
    // not reset the preference.
    EXPECT_TRUE(defaults->boolean("highQualityIsolation"));
}

// `tab` works on `store`, so the store has to be declared first: it is then built before the tab
// and destroyed after it.
class IntegrationsSettingsTest : public SettingsTest {
protected:
    IntegrationStore store;
    IntegrationsSettings tab{store};
};

TEST_F(IntegrationsSettingsTest, AddSelectsAndRemoveReturnsToTheEmptyState) {
    EXPECT_FALSE(tab.selected());
    EXPECT_FALSE(tab.removeEnabled());
    tab.add();
    tab.add();
    tab.select(std::nullopt);
    EXPECT_FALSE(tab.selected()) << "nothing selected shows the empty state, however many exist";
    // This is the third integration. The two before it stay in the store although nothing was
    // selected.
    tab.add();
    ASSERT_TRUE(tab.selected());
    EXPECT_EQ(tab.selected()->id, store.integrations().back().id);
    EXPECT_EQ(tab.selected()->name, "New integration");
    EXPECT_TRUE(tab.selected()->enabled);
    EXPECT_TRUE(tab.selected()->includeTranscript);
    EXPECT_FALSE(tab.secretError());

    // Copied before remove(), because afterwards there is no selection to read the id from.
    const auto id = tab.selected()->id;
    tab.remove();
    EXPECT_FALSE(tab.selected());
    EXPECT_FALSE(tab.removeEnabled());
    // Three were added and one removed. The secret of the removed one has to leave the keychain as
    // well, which the next check covers.
    EXPECT_EQ(store.integrations().size(), 2u);
    EXPECT_FALSE(keychain->read(IntegrationStore::secretAccount(id)).value);
}

TEST_F(IntegrationsSettingsTest, EditsGoIntoTheStoresList) {
    tab.add();
    tab.setName("CRM");
    tab.setURL("https://crm.example/hook");
    tab.setEvent(WebhookEvent::transcribed, true);
    tab.setEvent(WebhookEvent::notesReady, false);
    tab.setIncludeTranscript(false);
    tab.setEnabled(false);
    const auto& saved = store.integrations().back();
    EXPECT_EQ(saved.name, "CRM");
    EXPECT_EQ(saved.url, "https://crm.example/hook");
    // Compares the whole set, so an event that was on by default and not switched off here would
    // fail the test.
    EXPECT_EQ(saved.events, std::set<WebhookEvent>{WebhookEvent::transcribed});
    EXPECT_FALSE(saved.includeTranscript);
    EXPECT_FALSE(tab.rows().back().enabled);
    // A second store built from the same fixture sees only what was persisted, so equal lists mean
    // that the edits did not stay in memory alone.
    IntegrationStore reloaded;
    EXPECT_EQ(reloaded.integrations(), store.integrations()) << "every edit is saved";
}

TEST_F(IntegrationsSettingsTest, SecretsAreHiddenRevealedCopiedAndReplaced) {
    tab.add();
    const auto first = tab.selected()->id;
    std::string bullets;
    for (int i = 0; i < 24; ++i) bullets += "\u2022";
    EXPECT_EQ(tab.secretText(), bullets);
    EXPECT_EQ(tab.revealTitle(), "Show");
    tab.toggleReveal();
    // Revealed now, so this is the clear text. The 49 bytes include the prefix that is checked
    // further down.
    const auto secret = tab.secretText();
    EXPECT_EQ(secret.size(), 49u);
    EXPECT_EQ(tab.secretForCopy(), secret);

    // Adding selects the new integration while the reveal flag is still on, so its secret is shown
    // in clear and can be compared with the first one.
    tab.add();
    EXPECT_TRUE(tab.revealSecret()) << "one flag for the whole tab";
    EXPECT_NE(tab.secretText(), secret);

    tab.select(first);
    tab.generateSecret();
    const auto replaced = tab.secretText();
    EXPECT_NE(replaced, secret);
    EXPECT_EQ(replaced.size(), 49u);
    EXPECT_TRUE(replaced.starts_with(IntegrationStore::secretPrefix));
    // These three characters belong to standard base64; the URL-safe alphabet without padding has
    // none of them.
    EXPECT_EQ(replaced.find_first_of("+/="), std::string::npos);

    keychain->failChanges(platform::secrets::Status::failure(3, "locked"));
    tab.generateSecret();
    EXPECT_EQ(tab.secretText(), replaced) << "a failed write keeps the old secret";
    EXPECT_EQ(tab.secretError(),
              "Could not store the new secret in the keychain: locked. The previous secret still signs deliveries.");

    // Lets keychain changes succeed again; otherwise the removal below would be refused too.
    keychain->failChanges({});
    keychain->remove(IntegrationStore::secretAccount(first));
    EXPECT_EQ(tab.secretText(), "");
    EXPECT_FALSE(tab.secretStored());
    // The flag was on until here, so the empty text is checked both revealed and hidden.
    tab.toggleReveal();
    EXPECT_EQ(tab.secretText(), "") << "no bullets for a secret that does not exist";
}

TEST_F(IntegrationsSettingsTest, AnIntegrationAddedWithoutASecretSaysSo) {
    // Set before add(), so the integration is created and selected but its first secret cannot be
    // written.
    keychain->failChanges(platform::secrets::Status::failure(3, "locked"));
    tab.add();
    ASSERT_TRUE(tab.secretError());
    EXPECT_EQ(*tab.secretError(), "Could not store a signing secret in the keychain. Generate a new secret.");
    EXPECT_EQ(tab.secretText(), "");
    EXPECT_FALSE(tab.secretStored());
    // No previous secret to speak of.
    tab.generateSecret();
    // The sentence about the previous secret still signing is absent here, because none was ever
    // stored.
    EXPECT_EQ(tab.secretError(), "Could not store the new secret in the keychain: locked");
    keychain->failChanges({});
    tab.generateSecret();
    EXPECT_FALSE(tab.secretError());
    EXPECT_TRUE(tab.secretStored());
    // The bullet U+2022 takes three bytes in UTF-8, so 24 of them make a size of 72. The secret is
    // hidden because this test never toggles the reveal flag.
    EXPECT_EQ(tab.secretText().size(), 24u * 3) << "24 bullets";
}
