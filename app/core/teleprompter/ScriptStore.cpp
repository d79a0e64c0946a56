/*
 * Holds the script list in memory and mirrors it to one JSON file. The constructor loads the file;
 * create, update, remove and importFiles change the list and then call save, which notifies the
 * observers whether or not the write succeeded. An incomplete load sets mustPreserve_, and while
 * that is set save has to put a copy of the old file aside before it may write.
 */
#include "app/core/teleprompter/ScriptStore.h"

#include <system_error>

#include "app/core/teleprompter/DocumentText.h"
#include "platform/paths/AtomicFile.h"
#include "platform/paths/Paths.h"
#include "platform/paths/WholeFile.h"

namespace ostrel {

namespace fs = std::filesystem;

ScriptStore::ScriptStore() : ScriptStore(platform::paths::dataHome() / "Trelisk") {}

ScriptStore::ScriptStore(const fs::path& folder, Clock now) : clock_(std::move(now)) {
    // The error_code overload keeps a failure here from throwing out of the constructor.
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    url_ = folder / "scripts.json";
    load();
}

Date ScriptStore::now() const { return clock_ ? clock_() : std::chrono::system_clock::now(); }

void ScriptStore::load() {
    std::error_code error;
    // A missing file is a normal first start: the list is empty and there is nothing to preserve.
    if (!fs::exists(url_, error)) return;
    auto bytes = platform::paths::readWholeFile(url_);
    auto decoded = bytes ? decodeScripts(*bytes) : std::nullopt;
    if (decoded) scripts_ = std::move(decoded->scripts);
    // A file we could not take in whole is kept aside before anything replaces it.
    mustPreserve_ = !decoded || !decoded->complete;
}

bool ScriptStore::preserveUnreadFile() {
    std::error_code error;
    if (!fs::exists(url_, error)) return true;
    fs::path copy = url_;
    copy += ".unreadable";
    // Earlier copies are kept: if "scripts.json.unreadable" is taken, "scripts.json.unreadable-1"
    // is tried, then "-2".
    for (int n = 1; fs::exists(copy, error); ++n) {
        copy = url_;
        copy += ".unreadable-" + std::to_string(n);
    }
    if (!fs::copy_file(url_, copy, error)) {
        saveError_ = "Could not keep a copy of the unreadable scripts file " + url_.string() + ": " +
                     error.message() + ". Your scripts were not saved.";
        return false;
    }
    preservedCopy_ = copy;
    return true;
}

void ScriptStore::save() {
    if (mustPreserve_) {
        if (!preserveUnreadFile()) {
            observers_.notify();
            return;
        }
        // Cleared only once the copy exists or the old file is gone, so a failed copy is tried
        // again at the next save.
        mustPreserve_ = false;
    }
    auto error = platform::paths::writeAtomically(url_, encodeScripts(scripts_));
    if (error)
        saveError_ = "Could not save your scripts to " + url_.string() + ": " + error.message() + ".";
    else
        saveError_.reset();
    observers_.notify();
}

Script ScriptStore::create() {
    Script script{UUID(), "New script", "", now()};
    scripts_.insert(scripts_.begin(), script);
    save();
    return script;
}

void ScriptStore::update(const Script& script) {
    for (auto& s : scripts_) {
        if (s.id != script.id) continue;
        s = script;
        s.updatedAt = now();
        save();
        return;
    }
}

void ScriptStore::remove(const UUID& id) {
    std::erase_if(scripts_, [&](const Script& s) { return s.id == id; });
    save();
}

// The pointer refers into scripts_, so inserting or removing a script can leave it dangling; copy
// the script if it has to last.
const Script* ScriptStore::lookUp(const UUID& id) const {
    for (const auto& s : scripts_)
        if (s.id == id) return &s;
    return nullptr;
}

std::optional<Script> ScriptStore::importFiles(const std::vector<fs::path>& files) {
    std::optional<Script> last;
    for (const auto& file : files) {
        auto text = readScriptText(file);
        if (!text) continue;
        // Only the last extension goes: "Talk.final.md" is titled "Talk.final".
        fs::path name = file.filename().empty() ? file.parent_path().filename() : file.filename();
        Script script{UUID(), name.stem().string(), std::move(*text), now()};
        // Each file goes in at the front, so importing A and then B leaves B above A, and B is
        // returned.
        scripts_.insert(scripts_.begin(), script);
        save();
        last = std::move(script);
    }
    return last;
}

std::optional<std::string> readScriptText(const fs::path& file) {
    // A path with a trailing separator, such as "Talk.rtfd/", has an empty filename; its parent
    // path still ends in "Talk.rtfd".
    fs::path name = file.filename().empty() ? file.parent_path().filename() : file.filename();
    std::string extension = name.extension().string();
    // tolower is undefined for negative values, which a plain char outside ASCII can have, hence
    // the cast.
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".txt" || extension == ".md" || extension == ".markdown" || extension == ".text") {
        std::error_code error;
        if (fs::is_directory(file, error)) return std::nullopt;
        auto bytes = platform::paths::readWholeFile(file);
        if (!bytes || !isValidUTF8(*bytes)) return std::nullopt;
        return bytes;
    }
    return documentText(file);
}

}  // namespace ostrel
