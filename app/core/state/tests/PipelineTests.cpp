/*
 * Drives the state through transcription, notes, translation, webhook deliveries and deletion with
 * fake services, and checks what reaches the meeting, the busy texts, the last error and the
 * notifier. A test saves a meeting, sets what the fakes answer and calls an operation on the
 * state. The operation returns before its work is done, so results are checked after settle().
 * Where a test must act in the middle of a step, it uses loop.runUntilIdle() first, which leaves
 * the step's result still to come.
 */
#include <algorithm>
#include <set>

#include "StateFixture.h"

namespace ostrel::testing {
namespace {

class StatePipelineTest : public StateTest {
protected:
    // The default transcript opens with a filler word, so a test can tell from the first line
    // whether fillers were removed.
    void SetUp() override {
        StateTest::SetUp();
        start();
        pipeline->transcript = [] {
            return PipelineServices::Transcript{{line("Um, hello there.", 0), line("Let us start.", 2)}, "en"};
        };
    }
    Integration integration(std::string name, std::set<WebhookEvent> events, bool enabled = true) {
        Integration i;
        i.name = std::move(name);
        i.url = "https://example.com/hook";
        i.events = std::move(events);
        i.enabled = enabled;
        return i;
    }
};

TEST_F(StatePipelineTest, TranscriptionThenNotesThenDeliveries) {
    webhooks->list = {integration("A", {WebhookEvent::transcribed}), integration("B", {WebhookEvent::transcribed, WebhookEvent::notesReady}),
                      integration("C", {WebhookEvent::notesReady}), integration("D", {WebhookEvent::transcribed}, false)};
    // The two offsets differ so that swapped tracks would be noticed, and the old translation and
    // notes are there to be dropped and replaced.
    Meeting m = saved([](Meeting& m) {
        m.micMode = "justMe";
        m.systemAudioOffset = 1.5;
        m.micAudioOffset = 0.5;
        m.translations["German"] = {"alt"};
        m.summary = "old notes";
    });
    std::vector<MeetingStatus> statuses;
    std::vector<MeetingStatus>* out = &statuses;
    // Told before each change: the status each save replaces, then the last one.
    state->store().observe([this, id = m.id, out] {
        // Several saves can happen under one status, so a status is noted when it differs from the
        // last one noted.
        if (auto x = find(id); x && (out->empty() || out->back() != x->status)) out->push_back(x->status);
    });
    bool finished = false;
    state->transcribe(m.id, true, [&] { finished = true; });
    settle();
    EXPECT_TRUE(finished);

    ASSERT_EQ(pipeline->transcribeCalls.size(), 1u);
    const auto& call = pipeline->transcribeCalls[0];
    EXPECT_EQ(call.system, state->store().folder(m.id) / "system.m4a");
    EXPECT_EQ(call.mic, state->store().folder(m.id) / "mic.m4a");
    EXPECT_EQ(call.systemOffset, 1.5);
    EXPECT_EQ(call.micOffset, 0.5);
    EXPECT_EQ(call.language, "auto");
    EXPECT_EQ(call.myName, "Me");
    EXPECT_FALSE(call.room);

    auto after = find(m.id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, MeetingStatus::ready);
    ASSERT_EQ(after->transcript.size(), 2u);
    // Removing "Um, " leaves a small letter at the front, and the cleaned line gets a capital
    // again.
    EXPECT_EQ(after->transcript[0].text, "Hello there.");
    EXPECT_EQ(after->detectedLanguage, "en");
    // Translations are lists with one text per transcript line, so the old ones no longer fit once
    // the lines are replaced.
    EXPECT_TRUE(after->translations.empty());
    EXPECT_EQ(after->summary, "# Notes");
    EXPECT_EQ(after->summaryLanguage, "English");
    EXPECT_FALSE(after->errorMessage);
    // The observer runs before a change is made, so it may not have seen the final status; it is
    // added here unless a later save already showed it.
    if (statuses.back() != after->status) statuses.push_back(after->status);
    EXPECT_EQ(statuses, (std::vector<MeetingStatus>{MeetingStatus::recorded, MeetingStatus::transcribing, MeetingStatus::transcribed,
                                                    MeetingStatus::summarising, MeetingStatus::ready}));
    // The busy text is cleared between the two steps as well as at the end.
    EXPECT_EQ(busyHistory[m.id], (std::vector<std::string>{"Transcribing", "", "Writing notes", ""}));
    ASSERT_EQ(pipeline->notesAsked.size(), 1u);
    // The meeting was saved without lines, so two lines here mean the new transcript was stored
    // before the notes were asked for.
    EXPECT_EQ(pipeline->notesAsked[0].transcript.size(), 2u);

    ASSERT_EQ(notifier->posted.size(), 1u);
    EXPECT_EQ(notifier->posted[0].title, "Notes ready: Weekly");
    EXPECT_EQ(notifier->posted[0].body, "Open the Ostrel library to read them.");
    // The identifier's value is not known beforehand, so its form is checked instead.
    EXPECT_TRUE(UUID::fromString(notifier->posted[0].identifier));

    // Two subscribers of each event; the disabled one gets nothing.
    ASSERT_TRUE(after->deliveries);
    // The order of the deliveries is left open, while the multiset still catches one that was made
    // twice.
    std::multiset<std::string> got;
    for (const auto& d : *after->deliveries) got.insert(d.integration + " " + d.event);
    EXPECT_EQ(got, (std::multiset<std::string>{"A meeting.transcribed", "B meeting.transcribed",
                                               "B meeting.notes_ready", "C meeting.notes_ready"}));
    EXPECT_FALSE(state->lastError());
}

TEST_F(StatePipelineTest, TranscriptionFailuresAndEmptyResults) {
    // The last two fields are the expectations: whether notes are asked for, and how many
    // transcript lines remain. A failed service leaves the one earlier line, whereas an answer
    // without speech replaces it with none.
    struct Case {
        const char* name;
        std::function<PipelineServices::Transcript()> transcript;
        MeetingStatus status;
        std::optional<std::string> error;
        bool notes;
        std::size_t lines;
    } cases[] = {
        {"service fails",
         []() -> PipelineServices::Transcript {
             throw platform::Error("Transcription", 1, "This recording has no audio to transcribe.");
         },
         MeetingStatus::recorded, "This recording has no audio to transcribe.", false, 1},
        {"no lines", [] { return PipelineServices::Transcript{}; }, MeetingStatus::transcribed,
         "No speech was detected in this recording.", false, 0},
        // Only fillers: nothing is left to write notes from, and that is no speech either.
        {"fillers only", [] { return PipelineServices::Transcript{{line("Um."), line("Uh, hmm.")}, "en"}; },
         MeetingStatus::transcribed, "No speech was detected in this recording.", false, 0},
        {"speech", [] { return PipelineServices::Transcript{{line("Right.")}, "en"}; }, MeetingStatus::ready,
         std::nullopt, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pipeline->transcript = c.transcript;
        // All cases share one state and one set of fakes, so what the previous case left behind is
        // cleared first.
        pipeline->notesAsked.clear();
        state->setLastError(std::nullopt);
        Meeting m = saved([](Meeting& m) {
            m.transcript = {line("Earlier line")};
            // The old error has to go in each case, either replaced by a new one or removed.
            m.errorMessage = "old";
        });
        webhooks->list = {integration("A", {WebhookEvent::transcribed})};
        state->transcribe(m.id, true);
        settle();
        auto after = find(m.id);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->status, c.status);
        EXPECT_EQ(after->errorMessage, c.error);
        EXPECT_EQ(after->transcript.size(), c.lines);
        EXPECT_EQ(pipeline->notesAsked.size(), c.notes ? 1u : 0u);
        EXPECT_EQ(busyHistory[m.id].back(), "") << "the busy text ends with the step";
        EXPECT_EQ(std::ranges::count(busyHistory[m.id], std::string("Writing notes")), c.notes ? 1 : 0);
        // In this table "recorded" stands for the case where the service threw. That error is both
        // kept on the meeting and shown as the last error, while "No speech was detected" stays on
        // the meeting alone.
        bool failed = c.status == MeetingStatus::recorded;
        EXPECT_EQ(state->lastError(), failed ? c.error : std::nullopt);
        // The transcribed event goes out whenever the service answered.
        EXPECT_EQ(after->deliveries.has_value(), !failed);
    }
}

TEST_F(StatePipelineTest, FillerRemovalCanBeSwitchedOff) {
    // The switch is set after the start, so the setting has to be read when the transcription
    // runs.
    defaults->set("removeFillers", false);
    Meeting m = saved();
    state->transcribe(m.id, false);
    settle();
    EXPECT_EQ(find(m.id)->transcript[0].text, "Um, hello there.");
    EXPECT_EQ(find(m.id)->status, MeetingStatus::transcribed);
    EXPECT_TRUE(pipeline->notesAsked.empty());
}

TEST_F(StatePipelineTest, TheRoomFlagFollowsTheMeetingsMicrophoneMode) {
    // The match is exact: "Room" with a capital does not count as the room mode, and neither does
    // a meeting without a mode.
    struct Case {
        std::optional<std::string> micMode;
        bool room;
    } cases[] = {{"room", true}, {"justMe", false}, {"off", false}, {std::nullopt, false}, {"Room", false}};
    for (const auto& c : cases) {
        Meeting m = saved([&](Meeting& m) { m.micMode = c.micMode; });
        state->transcribe(m.id, false);
        settle();
        EXPECT_EQ(pipeline->transcribeCalls.back().room, c.room) << c.micMode.value_or("<none>");
    }
}

TEST_F(StatePipelineTest, TranscribingAgainDropsTranslationsButKeepsNotes) {
    Meeting m = saved([](Meeting& m) {
        m.status = MeetingStatus::ready;
        m.transcript = {line("Old")};
        m.translations["German"] = {"Alt"};
        m.summary = "notes";
        m.summaryLanguage = "English";
    });
    state->transcribe(m.id, false);
    settle();
    auto after = find(m.id);
    EXPECT_TRUE(after->translations.empty());
    EXPECT_EQ(after->summary, "notes");
    EXPECT_EQ(after->summaryLanguage, "English");
    // The status falls back from ready to transcribed even though the old notes are kept, since no
    // new notes were asked for.
    EXPECT_EQ(after->status, MeetingStatus::transcribed);
}

TEST_F(StatePipelineTest, FailedNotesFallBackToTranscribedAndKeepTheOldNotes) {
    pipeline->notes = []() -> std::string { throw platform::Error("AI", 1, "AI request failed: overloaded"); };
    Meeting m = saved([](Meeting& m) {
        m.status = MeetingStatus::ready;
        m.transcript = {line("Hello")};
        m.summary = "old notes";
        // The old notes are in French and the request is for German, so a language stored before
        // the answer arrived would be noticed.
        m.summaryLanguage = "French";
    });
    state->writeNotes(m.id, OutputLanguage::german);
    settle();
    auto after = find(m.id);
    // A failure does not bring back the earlier ready status, although the old notes are still
    // there.
    EXPECT_EQ(after->status, MeetingStatus::transcribed);
    EXPECT_EQ(after->errorMessage, "AI request failed: overloaded");
    EXPECT_EQ(after->summary, "old notes");
    EXPECT_EQ(after->summaryLanguage, "French");
    EXPECT_EQ(state->lastError(), "AI request failed: overloaded");
    EXPECT_TRUE(state->busy().empty());
    EXPECT_TRUE(notifier->posted.empty());
}

TEST_F(StatePipelineTest, NotesModeOffAndEmptyTranscriptsDoNothing) {
    Meeting withLines = saved([](Meeting& m) { m.transcript = {line("Hello")}; });
    Meeting empty = saved();
    defaults->set("notesMode", "off");
    // Saving the two meetings counts as changes too, so the list is emptied to leave just what the
    // calls below cause.
    changes.clear();
    state->writeNotes(withLines.id, OutputLanguage::english);
    state->translate(withLines.id, OutputLanguage::german);
    // Notes are allowed again, so from here on it is the empty transcript that stops the calls and
    // not the mode.
    defaults->set("notesMode", "local");
    state->writeNotes(empty.id, OutputLanguage::english);
    state->translate(empty.id, OutputLanguage::german);
    // This id belongs to no saved meeting, and the call must pass without a change or an error.
    state->writeNotes(UUID(), OutputLanguage::english);
    settle();
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(find(withLines.id), withLines);
    EXPECT_EQ(find(empty.id), empty);
    EXPECT_TRUE(pipeline->notesAsked.empty());
}

TEST_F(StatePipelineTest, TranslationShowsItsProgressAndReplacesOnlyItsLanguage) {
    Meeting m = saved([](Meeting& m) {
        m.transcript = {line("One"), line("Two"), line("Three")};
        m.translations["German"] = {"x", "y", "z"};
        m.translations["French"] = {"Un", "Deux", "Trois"};
        m.status = MeetingStatus::ready;
    });
    pipeline->translation = [](const std::vector<TranscriptSegment>& lines, const std::function<void(double)>& progress) {
        // The parts report 1/3, 2/3 and 1. The percentage is cut and not rounded, so 66.67 is
        // shown as 66%.
        for (int part = 1; part <= 3; ++part) progress(part / 3.0);
        std::vector<std::string> out;
        for (const auto& l : lines) out.push_back("DE " + l.text);
        return out;
    };
    state->translate(m.id, OutputLanguage::german);
    settle();
    EXPECT_EQ(busyHistory[m.id],
              (std::vector<std::string>{"Translating to German", "Translating to German (33%)",
                                        "Translating to German (66%)", "Translating to German (100%)", ""}));
    auto after = find(m.id);
    EXPECT_EQ(after->translations["German"], (std::vector<std::string>{"DE One", "DE Two", "DE Three"}));
    EXPECT_EQ(after->translations["French"], (std::vector<std::string>{"Un", "Deux", "Trois"}));
    EXPECT_EQ(after->status, MeetingStatus::ready);

    pipeline->translation = [](const std::vector<TranscriptSegment>&, const std::function<void(double)>&)
        -> std::vector<std::string> { throw platform::Error("AI", 2, "The AI model declined this request."); };
    // French already has a translation, so the failure must leave the old texts in place and not
    // an empty list.
    state->translate(m.id, OutputLanguage::french);
    settle();
    EXPECT_EQ(state->lastError(), "The AI model declined this request.");
    EXPECT_EQ(find(m.id), after) << "a failed translation changes nothing of the meeting";
    EXPECT_TRUE(state->busy().empty());
}

TEST_F(StatePipelineTest, DeliveryOutcomesReachTheMeetingAndTheError) {
    // Success is judged by the status: 204 passes, while the redirect 302 counts as a failure just
    // like 500. An error text is shown instead of the status, and an answer with neither reads as
    // HTTP 0.
    struct Case {
        std::optional<int> status;
        std::optional<std::string> error;
        std::optional<std::string> lastError;
    } cases[] = {
        {204, std::nullopt, std::nullopt},
        {500, std::nullopt, "Hooks: HTTP 500"},
        {std::nullopt, "The URL must start with https://", "Hooks: The URL must start with https://"},
        {std::nullopt, std::nullopt, "Hooks: HTTP 0"},
        {302, std::nullopt, "Hooks: HTTP 302"},
    };
    webhooks->list = {integration("Hooks", {WebhookEvent::notesReady})};
    for (const auto& c : cases) {
        state->setLastError(std::nullopt);
        // The answer refers to this round's case, so settle() has to run before the loop moves on.
        webhooks->answer = [&](WebhookEvent e, const Meeting&, const Integration& i) {
            return Delivery{i.name, std::string(e.rawValue()), clock, c.status, c.error};
        };
        // A delivery from before is on the record, so a count of two shows that the new one is
        // added behind it and does not replace it.
        Meeting m = saved([](Meeting& m) { m.deliveries = std::vector<Delivery>{{"Old", "meeting.transcribed", Date{}, 200, std::nullopt}}; });
        state->deliver(WebhookEvent::notesReady, m.id);
        settle();
        auto after = find(m.id);
        ASSERT_EQ(after->deliveries->size(), 2u);
        EXPECT_EQ(after->deliveries->back(), (Delivery{"Hooks", "meeting.notes_ready", clock, c.status, c.error}));
        EXPECT_EQ(state->lastError(), c.lastError);
    }
}

TEST_F(StatePipelineTest, ADeliverySendsTheMeetingAsItIsWhenItsTurnComes) {
    webhooks->list = {integration("Hooks", {WebhookEvent::transcribed})};
    Meeting m = saved();
    state->deliver(WebhookEvent::transcribed, m.id);
    // The rename falls between the request and the sending, so the new title shows that the
    // meeting is looked up when the delivery runs.
    state->store().update(m.id, [](Meeting& x) { x.title = "Renamed"; });
    settle();
    ASSERT_EQ(webhooks->sent.size(), 1u);
    EXPECT_EQ(webhooks->sent[0].second.title, "Renamed");

    // Gone before its turn: nothing sent, nothing recorded.
    state->deliver(WebhookEvent::transcribed, m.id);
    state->deleteMeeting(m.id);
    settle();
    EXPECT_EQ(webhooks->sent.size(), 1u);
    EXPECT_FALSE(find(m.id));
}

TEST_F(StatePipelineTest, ASendChosenByHandIgnoresTheIntegrationsSwitches) {
    // Disabled and not subscribed to the event: a send from the export menu still goes out.
    Integration off = integration("Off", {WebhookEvent::transcribed}, false);
    Meeting m = saved();
    // The integration is handed over directly and is not in the fake's list, so neither that list
    // nor its switches can decide the sending.
    state->deliverToIntegration(m.id, WebhookEvent::notesReady, off);
    settle();
    ASSERT_EQ(webhooks->sent.size(), 1u);
    ASSERT_TRUE(find(m.id)->deliveries);
    EXPECT_EQ(find(m.id)->deliveries->back().integration, "Off");

    state->deleteMeeting(m.id);
    // Choosing by hand does not get past a missing meeting: the count of sent events stays at one.
    state->deliverToIntegration(m.id, WebhookEvent::notesReady, off);
    settle();
    EXPECT_EQ(webhooks->sent.size(), 1u);
}

TEST_F(StatePipelineTest, DeletingAMeeting) {
    Meeting a = saved();
    Meeting b = saved();
    state->setSelection(a.id);
    // Deleting a meeting that is not selected leaves the selection alone; deleting the selected
    // one below clears it.
    state->deleteMeeting(b.id);
    EXPECT_EQ(state->selection(), a.id);
    EXPECT_FALSE(find(b.id));
    state->deleteMeeting(a.id);
    EXPECT_FALSE(state->selection());
    EXPECT_FALSE(std::filesystem::exists(state->store().folder(a.id)));
}

TEST_F(StatePipelineTest, DeletingDuringAStepDropsItsResults) {
    webhooks->list = {integration("Hooks", {WebhookEvent::transcribed, WebhookEvent::notesReady})};
    Meeting m = saved();
    bool finished = false;
    state->transcribe(m.id, true, [&] { finished = true; });
    // Runs the loop far enough for the step to begin but not to deliver its result, so the
    // deletion lands in the middle of it.
    loop.runUntilIdle();
    EXPECT_EQ(state->busy().at(m.id), "Transcribing");
    state->deleteMeeting(m.id);
    settle();
    // The completion still runs for a deleted meeting, so a caller waiting for it is not left
    // hanging.
    EXPECT_TRUE(finished);
    EXPECT_FALSE(find(m.id));
    // The late transcript must not be saved, as that could bring the deleted folder back.
    EXPECT_FALSE(std::filesystem::exists(state->store().folder(m.id)));
    EXPECT_TRUE(state->busy().empty());
    EXPECT_TRUE(webhooks->sent.empty());

    // Notes written for a meeting deleted meanwhile are still announced, under the old title.
    Meeting n = saved([](Meeting& x) {
        x.title = "Retro";
        x.transcript = {line("Hi")};
    });
    state->writeNotes(n.id, OutputLanguage::english);
    loop.runUntilIdle();
    state->deleteMeeting(n.id);
    settle();
    // The count covers the whole test, so it also shows that the first meeting, deleted during its
    // transcription, was not announced.
    ASSERT_EQ(notifier->posted.size(), 1u);
    EXPECT_EQ(notifier->posted[0].title, "Notes ready: Retro");
    EXPECT_FALSE(find(n.id));
    EXPECT_TRUE(state->busy().empty());
}

}  // namespace
}  // namespace ostrel::testing
