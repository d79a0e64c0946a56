/*
 * Fills a lexicon from a cache file's JSON through callbacks, so entries go into the containers as
 * the reader meets them. Loading reads the bytes and passes them to the decoding step, which
 * callers already holding bytes can use directly. Decoding problems travel as a private exception
 * without the file name, which is added where that exception becomes a KokoroAneError.
 */
#include "Vocalith/synthesis/g2p/lexicon/KokoroAneLexicon.h"

#include <stdexcept>
#include <utility>

#include "Vocalith/synthesis/frontend/LexiconJson.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

namespace {

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr LexiconJsonMember kMembers[] = {{"lower", LexiconJsonMember::Shape::table},
                                          {"caseSensitive", LexiconJsonMember::Shape::table},
                                          {"hAspire", LexiconJsonMember::Shape::list}};
// Positions in kMembers, compared with the index the reader passes to the handlers. The list at
// position 2 is reached by the else branch, so reordering the table means changing these too.
constexpr std::size_t kLower = 0, kCaseSensitive = 1;

std::string describe(const LexiconJsonFailure& f) {
    using Kind = LexiconJsonFailure::Kind;
    // Worded here because the shared text is given "an array of strings" and "piece", which fit a
    // table's entries but not a list of words.
    if (f.member == "hAspire" && f.kind == Kind::notAContainer) return "The value of \"hAspire\" is not an array of strings.";
    if (f.member == "hAspire" && f.kind == Kind::entryNotString) return "The value of \"hAspire\" holds a non-string word.";
    return describeLexiconJsonFailure(f, "an array of strings", "piece");
}

// Each entry's pieces are joined as they are read: the file's tree is never built.
KokoroAneLexicon decode(std::string_view bytes) {
    KokoroAneLexicon lexicon;
    LexiconJsonHandlers handlers;
    // A member begun a second time starts empty instead of merging with what it held.
    handlers.begin = [&](std::size_t member) {
        if (member == kLower) lexicon.lower.clear();
        else if (member == kCaseSensitive) lexicon.caseSensitive.clear();
        else lexicon.hAspireWords.clear();
    };
    // A word met again in the same table takes its later pronunciation. Pieces "b", "a" give "ba";
    // an empty array gives an empty string.
    handlers.entry = [&](std::size_t member, std::string& word, std::vector<std::string>& pieces) {
        std::string joined;
        for (const auto& piece : pieces) joined += piece;
        (member == kLower ? lexicon.lower : lexicon.caseSensitive).insert_or_assign(std::move(word), std::move(joined));
    };
    handlers.item = [&](std::size_t, std::string& word) { lexicon.hAspireWords.insert(std::move(word)); };
    const auto result = readLexiconJson(bytes, kMembers, handlers);
    // Entries may already be stored by now; throwing drops the half-filled lexicon.
    if (result.failure) throw DecodeError(describe(*result.failure));
    if (result.members[kLower] == LexiconJsonResult::Presence::absent) throw DecodeError("The key \"lower\" is missing.");
    if (result.members[kLower] == LexiconJsonResult::Presence::null)
        throw DecodeError("The value of \"lower\" is not an object.");
    return lexicon;
}

KokoroAneError loadFailure(const std::string& fileName, const std::string& description) {
    return KokoroAneError::inputProcessingFailed("Failed to load lexicon cache " + fileName + ": " + description);
}

}  // namespace

const KokoroAneLexicon& KokoroAneLexicon::empty() {
    static const KokoroAneLexicon lexicon;
    return lexicon;
}

KokoroAneLexicon decodeLexiconCache(const std::string& bytes, const std::string& fileName) {
    try {
        return decode(bytes);
    } catch (const DecodeError& e) {
        throw loadFailure(fileName, e.what());
    }
}

KokoroAneLexicon loadLexiconCache(const std::filesystem::path& file) {
    const std::string fileName = file.filename().string();
    std::string bytes;
    try {
        bytes = platform::paths::readModelFolderFile(file, "load lexicon cache", kLexiconCacheFileCap);
    } catch (const std::filesystem::filesystem_error& e) {
        // Only the error code's text is passed on, since loadFailure supplies the file name.
        throw loadFailure(fileName, e.code().message());
    }
    return decodeLexiconCache(bytes, fileName);
}

}  // namespace vocalith
