#pragma once
// The general tab of the settings window with its "Notes and AI" and "Account" sections. Bound
// settings are read from the user defaults at every access and written at once; keys go to the
// keychain on every edit. Used on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/ai/AIModel.h"
#include "app/core/ai/RelayAccount.h"
#include "app/core/preferences/Choices.h"
#include "app/core/preferences/LoginItem.h"

namespace ostrel {

// What the general tab needs from services that may block or talk to the network; tests fake
// them, the defaults are the real ones.
struct GeneralServices {
    std::shared_ptr<LoginItem> loginItem;
    std::function<bool()> calendarAuthorised = [] { return false; };
    std::function<void()> requestCalendarAccess = [] {};
    std::function<std::optional<std::vector<std::string>>()> fetchLocalModels;
    std::function<std::optional<RelayAccount::Status>()> fetchStatus;
    // Throws the relay's error; its description is shown.
    std::function<void(std::string_view invite)> registerInvite;
    static GeneralServices standard();
};

// The three keys the account section edits.
enum class KeyField { elevenLabs, anthropic, openAI };

class GeneralSettings {
public:
    explicit GeneralSettings(GeneralServices services = GeneralServices::standard());

    // You
    std::string myName() const;
    void setMyName(std::string_view name);
    bool launchAtLogin() const noexcept { return launchAtLogin_; }
    // Registers or unregisters the login item; on failure the toggle goes back to what the
    // system reports and the failure is shown.
    void setLaunchAtLogin(bool on);
    const std::optional<std::string>& loginItemError() const noexcept { return loginItemError_; }

    // Recording
    bool autoRecord() const;
    void setAutoRecord(bool on);
    std::string autoCaptureMode() const;
    void setAutoCaptureMode(std::string_view mode);
    static std::vector<Choice<std::string>> captureModeChoices();
    int videoFPS() const;
    void setVideoFPS(int fps);
    static std::vector<Choice<int>> frameRateChoices();

    // After the call
    bool autoTranscribe() const;
    void setAutoTranscribe(bool on);
    bool autoSummarise() const;
    void setAutoSummarise(bool on);
    bool autoSummariseEnabled() const;
    std::string transcriptLanguage() const;
    void setTranscriptLanguage(std::string_view language);
    static std::vector<Choice<std::string>> meetingLanguageChoices();
    std::string summaryLanguage() const;
    void setSummaryLanguage(std::string_view language);
    static std::vector<Choice<std::string>> outputLanguageChoices();

    // Notes and AI
    std::string notesMode() const;
    void setNotesMode(std::string_view mode);
    static std::vector<Choice<std::string>> notesModeChoices();
    std::string notesCaption() const;
    bool removeFillers() const;
    void setRemoveFillers(bool on);
    static constexpr std::string_view removeFillersHelp =
        "Removes spoken fillers like um, uh and erm from new transcripts. Free; it runs on this computer.";
    bool showsLocalServer() const;
    std::string localServer() const;
    void setLocalServer(std::string_view address);
    std::string localModel() const;
    void setLocalModel(std::string_view model);
    // The "Model" picker's rows.
    std::vector<Choice<std::string>> localModelChoices() const;
    const std::optional<std::vector<std::string>>& localModels() const noexcept { return localModels_; }
    // Runs the fetch (blocking; the window runs it off the main thread and hands the result to
    // setLocalModels()).
    std::optional<std::vector<std::string>> fetchLocalModels() const;
    void setLocalModels(std::optional<std::vector<std::string>> models) { localModels_ = std::move(models); }

    bool showsCloudChoices() const;
    std::string transcriptionProvider() const;
    void setTranscriptionProvider(std::string_view provider);
    static std::vector<Choice<std::string>> transcriptionChoices();
    std::optional<std::string> transcriptionCaption() const;
    std::string aiProvider() const;
    void setAIProvider(std::string_view provider);
    static std::vector<Choice<std::string>> providerChoices();
    // The side's models with their prices; the selection is the effective model.
    std::vector<Choice<std::string>> modelChoices(AITask task) const;
    std::string effectiveModel(AITask task) const;
    void setModel(AITask task, std::string_view id);
    std::string notesFooter() const;

    // Account
    bool showsAccount() const;
    static std::vector<Choice<bool>> payChoices();
    bool useRelay() const;
    void setUseRelay(bool on);
    enum class RelayState { ownKeys, notConnected, connected };
    RelayState relayState() const;
    bool showsServerAddress() const;
    std::string relayURL() const;
    // Stores the address as typed; an address the relay may not use shows why.
    void setRelayURL(std::string_view address);
    std::optional<std::string> relayURLError() const;
    std::string invitePrompt() const;
    std::string invite;
    // Blocking: connectCode(), then the services' registerInvite and fetchStatus, then
    // applyConnect(); the window runs the middle part off the main thread.
    void connect();
    std::string connectCode() const;
    void applyConnect(std::optional<std::string> error, std::optional<RelayAccount::Status> status);
    const GeneralServices& services() const noexcept { return services_; }
    void disconnect();
    const std::optional<RelayAccount::Status>& accountStatus() const noexcept { return accountStatus_; }
    void setAccountStatus(std::optional<RelayAccount::Status> status) { accountStatus_ = std::move(status); }
    std::optional<RelayAccount::Status> fetchStatus() const;
    const std::optional<std::string>& accountError() const noexcept { return accountError_; }
    // "This computer" and "Used this month" rows of a fetched status.
    static std::string usedThisMonth(const RelayAccount::Status& status);

    // The key fields shown, in order, with their labels.
    std::vector<Choice<KeyField>> keyFields() const;
    const std::string& keyText(KeyField field) const;
    // Keeps the text as typed and stores it trimmed; a failed write is shown beside the field.
    void setKeyText(KeyField field, std::string_view text);
    std::optional<std::string> keyError(KeyField field) const;
    std::string accountFooter() const;

    // Calendar
    bool calendarAuthorised() const { return services_.calendarAuthorised(); }
    void requestCalendarAccess() { services_.requestCalendarAccess(); }
    static constexpr std::string_view calendarConnected = "Connected to Calendar";
    static constexpr std::string_view calendarCaption =
        "Add Google or Outlook accounts in Settings > Online Accounts and their invites appear here.";
    // What "Allow" says when there is no calendar to read: it names the settings file the
    // program reads (under XDG_CONFIG_HOME), the home folder written "~".
    static std::string calendarHint();

    // Per hour of meeting, in dollars.
    static double notesEstimate(const AIModel& model);
    static double translationEstimate(const AIModel& model);
    // The side ("claude" or any other value) of a provider's text.
    static const std::vector<AIModel>& sideModels(std::string_view provider);
    static std::string_view sideDefault(std::string_view provider, AITask task);

private:
    // "this computer", or the host that receives transcripts.
    bool localServerIsThisComputer() const;
    std::string recordingsText() const;
    std::string estimateText(AITask task) const;

    GeneralServices services_;
    bool launchAtLogin_ = false;
    std::optional<std::string> loginItemError_;
    std::string keys_[3];
    std::optional<std::string> keyErrors_[3];
    std::optional<std::vector<std::string>> localModels_;
    std::optional<RelayAccount::Status> accountStatus_;
    std::optional<std::string> accountError_;
    std::string displayAIProvider_, displayNotesMode_, displayTranscriptionProvider_;
};

}  // namespace ostrel
