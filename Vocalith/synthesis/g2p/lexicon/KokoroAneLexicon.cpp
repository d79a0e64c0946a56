#include "Vocalith/synthesis/g2p/lexicon/KokoroAneLexicon.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <utility>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

namespace {

// Nothing in a lexicon nests deeper than an entry's array of pieces; the limit keeps hostile
// nesting from costing stack.
constexpr int kMaximumDepth = 8;

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Json = nlohmann::json;

std::unordered_map<std::string, std::string> joinedEntries(const Json& object, const char* key) {
    if (!object.is_object()) throw DecodeError(std::string("The value of \"") + key + "\" is not an object.");
    std::unordered_map<std::string, std::string> entries;
    entries.reserve(object.size());
    for (const auto& [word, pieces] : object.items()) {
        if (!pieces.is_array())
            throw DecodeError(std::string("The entry \"") + word + "\" of \"" + key + "\" is not an array of strings.");
        std::string joined;
        for (const Json& piece : pieces) {
            if (!piece.is_string())
                throw DecodeError(std::string("The entry \"") + word + "\" of \"" + key + "\" holds a non-string piece.");
            joined += piece.get_ref<const std::string&>();
        }
        entries.emplace(word, std::move(joined));
    }
    return entries;
}

KokoroAneLexicon decode(const std::string& bytes) {
    const Json payload = Json::parse(bytes, [](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaximumDepth) throw DecodeError("The data is nested too deeply.");
        return true;
    });
    if (!payload.is_object()) throw DecodeError("The data is not a JSON object.");
    const auto lower = payload.find("lower");
    if (lower == payload.end()) throw DecodeError("The key \"lower\" is missing.");
    KokoroAneLexicon lexicon;
    lexicon.lower = joinedEntries(*lower, "lower");
    if (const auto cased = payload.find("caseSensitive"); cased != payload.end() && !cased->is_null())
        lexicon.caseSensitive = joinedEntries(*cased, "caseSensitive");
    if (const auto aspirated = payload.find("hAspire"); aspirated != payload.end() && !aspirated->is_null()) {
        if (!aspirated->is_array()) throw DecodeError("The value of \"hAspire\" is not an array of strings.");
        for (const Json& word : *aspirated) {
            if (!word.is_string()) throw DecodeError("The value of \"hAspire\" holds a non-string word.");
            lexicon.hAspireWords.insert(word.get<std::string>());
        }
    }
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
    } catch (const Json::exception& e) {
        throw loadFailure(fileName, std::string("The data is not valid JSON: ") + e.what());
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
        throw loadFailure(fileName, e.code().message());
    }
    return decodeLexiconCache(bytes, fileName);
}

}  // namespace vocalith
