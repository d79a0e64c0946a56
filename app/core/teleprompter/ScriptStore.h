#pragma once
// The library of the teleprompter's scripts, kept in "scripts.json" in the application's data
// folder. The list in memory is the truth; every change rewrites the whole file atomically.
// Main thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/teleprompter/Observers.h"
#include "app/core/teleprompter/Script.h"

namespace ostrel {

class ScriptStore {
public:
    using Clock = std::function<Date()>;

    // The library in $XDG_DATA_HOME/Trelisk/scripts.json.
    ScriptStore();
    // The library in `folder`/scripts.json (created when missing), dated by `now`.
    explicit ScriptStore(const std::filesystem::path& folder, Clock now = {});

    // Index 0 is the top of the list. Views may change the list and then call save().
    const std::vector<Script>& scripts() const noexcept { return scripts_; }
    std::vector<Script>& scripts() noexcept { return scripts_; }
    const std::filesystem::path& url() const noexcept { return url_; }

    // Writes the whole list. A failure is kept in saveError() (and the list stays in memory) until
    // the next successful save.
    void save();
    // Why the last save failed; none after a successful one.
    const std::optional<std::string>& saveError() const noexcept { return saveError_; }

    // A script titled "New script" with an empty text, inserted at the top; saved.
    Script create();
    // Replaces the first script with the same id, stamped now, in its place; saved. An unknown id
    // does nothing.
    void update(const Script& script);
    // Removes every script with this id; saved.
    void remove(const UUID& id);
    // The first script with this id, from the top.
    const Script* lookUp(const UUID& id) const;

    // Imports the chosen files in order, each inserted at the top and saved; unreadable ones are
    // skipped. The last imported script, or none.
    std::optional<Script> importFiles(const std::vector<std::filesystem::path>& files);

    // When the file was there but could not be read whole: where its copy went (or will go at the
    // first save). The next save never replaces it without that copy.
    const std::optional<std::filesystem::path>& preservedCopy() const noexcept { return preservedCopy_; }

    Observers::Token observe(std::function<void()> callback) { return observers_.add(std::move(callback)); }
    void unobserve(Observers::Token token) { observers_.remove(token); }

private:
    void load();
    bool preserveUnreadFile();
    Date now() const;

    std::vector<Script> scripts_;
    std::filesystem::path url_;
    Clock clock_;
    std::optional<std::string> saveError_;
    bool mustPreserve_ = false;
    std::optional<std::filesystem::path> preservedCopy_;
    Observers observers_;
};

// The text of a script file: .txt, .md, .markdown and .text (any case) as UTF-8; anything else
// by its content (RTF, an RTFD folder, a Word document). None when it cannot be read.
std::optional<std::string> readScriptText(const std::filesystem::path& file);

}  // namespace ostrel
