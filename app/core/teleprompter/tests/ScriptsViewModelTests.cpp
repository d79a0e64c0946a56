/*
 * These tests drive the scripts window's view model against a real store in a temporary folder, a
 * controllable clock and a fake desktop. They follow a script from creation or import through
 * selection, editing and prompting to deletion. Edits go through the model and are then checked in
 * the store, so both the editor's copy and the saved copy are covered. The fixture's clock is
 * shared with the store, which lets a test advance time between steps.
 */
#include <gtest/gtest.h>

#include "app/core/teleprompter/ScriptsViewModel.h"
#include "app/core/teleprompter/tests/FakePrompterPlatform.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/testsupport/TempDir.h"

namespace ostrel {
namespace {

// Members are built in this order and destroyed in reverse, so the folder and clock exist before
// the store that uses them, and the store and prompter before the model that holds them.
struct ScriptsWindowModel : ::testing::Test {
    testsupport::TempDir dir{"window"};
    Date clock = *parseISO8601("2025-03-04T09:15:00Z");
    // The lambda reads the clock at the time of the call, so a later change to clock shows in the
    // dates the store writes.
    ScriptStore store{dir.path(), [this] { return clock; }};
    testing::FakePrompterPlatform desktop;
    // Hot keys stay in memory, and the callback handed to the last argument is dropped without
    // being run.
    PrompterController prompter{desktop, std::make_unique<platform::hotkeys::HotKeys>(
                                             std::make_unique<platform::hotkeys::InMemoryBackend>(),
                                             [](std::function<void()>) {})};
    ScriptsViewModel model{store, prompter};
};

TEST_F(ScriptsWindowModel, SelectsTheFirstScriptWhenShownAndNewScriptsWhenMade) {
    // With an empty store there is nothing to select, and the statistics still give a line for
    // zero words.
    model.shown();
    EXPECT_FALSE(model.selection());
    EXPECT_EQ(model.statistics(), "0 words · about 1 min spoken");
    auto old = store.create();
    // Showing the window again picks up the script created since the first time.
    model.shown();
    EXPECT_EQ(model.selection(), old.id);
    model.newScript();
    ASSERT_TRUE(model.editor());
    EXPECT_EQ(model.editor()->title, "New script");
    // A new script goes to the front of the list, so index 0 is the one just made.
    EXPECT_EQ(model.selection(), store.scripts()[0].id);
    EXPECT_FALSE(model.startEnabled());
}

TEST_F(ScriptsWindowModel, EditsSaveAtOnceWithoutMovingTheRow) {
    auto a = store.create();
    // The second script pushes the first to index 1, where the edit below must find it again.
    store.create();
    model.select(a.id);
    // A day's difference tells the new date from the old one, and would move the row if the list
    // were sorted by update time.
    clock += std::chrono::hours(24);
    model.editText("two\nwords");
    EXPECT_EQ(store.scripts()[1].text, "two\nwords");
    EXPECT_EQ(store.scripts()[1].updatedAt, clock);
    EXPECT_EQ(model.editor()->updatedAt, a.updatedAt);  // the editor's copy keeps its date
    // A second store on the same folder reads what is on disk, which shows that no separate save
    // is needed.
    EXPECT_EQ(ScriptStore(dir.path()).scripts()[1].text, "two\nwords");
    EXPECT_EQ(model.statistics(), "2 words · about 1 min spoken");
    model.editTitle("");
    EXPECT_EQ(store.scripts()[1].title, "");

    // Changes to the list do not overwrite the open editor's copy.
    Script changed = store.scripts()[1];
    changed.text = "from elsewhere";
    store.update(changed);
    // Selecting the script that is already open does not reload it.
    model.select(a.id);
    EXPECT_EQ(model.editor()->text, "two\nwords");
}

TEST_F(ScriptsWindowModel, StartingNeedsTextAndShowInTeleprompterAlwaysStarts) {
    auto a = store.create();
    model.select(a.id);
    // Spaces and line breaks alone do not count as text, so no panel opens.
    model.editText("  \n ");
    model.startTeleprompter();
    EXPECT_EQ(prompter.panel(), nullptr);
    model.showInTeleprompter(a.id);  // blank text or not
    EXPECT_NE(prompter.panel(), nullptr);
    // The panel is already open here, so this start must replace the blank script with the edited
    // one.
    model.editText("Ready");
    model.startTeleprompter();
    EXPECT_EQ(prompter.script()->text, "Ready");
}

TEST_F(ScriptsWindowModel, DeletingTheSelectedScriptClearsTheSelectionOnly) {
    auto a = store.create();
    auto b = store.create();
    model.select(b.id);
    model.deleteScript(a.id);
    EXPECT_EQ(model.selection(), b.id);
    model.deleteScript(b.id);
    EXPECT_FALSE(model.selection());
    EXPECT_FALSE(model.editor());
    EXPECT_TRUE(store.scripts().empty());
}

TEST_F(ScriptsWindowModel, ACancelledOrFruitlessImportKeepsTheSelection) {
    auto a = store.create();
    model.select(a.id);
    // An empty list is what a cancelled file choice amounts to.
    model.importFiles({});
    // The byte 0xFF cannot occur in UTF-8, so this file gives no script.
    testsupport::writeFile(dir / "bad.txt", "\xFF");
    model.importFiles({dir / "bad.txt"});
    EXPECT_EQ(model.selection(), a.id);
    testsupport::writeFile(dir / "Good.txt", "fine");
    model.importFiles({dir / "Good.txt"});
    // A successful import selects the new script and titles it by the file name without its
    // extension.
    EXPECT_EQ(model.editor()->title, "Good");
}

TEST_F(ScriptsWindowModel, RowCaptionCountsWordsAndDatesInTheUsersLocale) {
    Script s{UUID(), "t", "one two three", *parseISO8601("2025-03-04T09:15:00Z")};
    EXPECT_EQ(ScriptsViewModel::rowCaption(s), "3 words · Mar 4, 2025");
}

}  // namespace
}  // namespace ostrel
