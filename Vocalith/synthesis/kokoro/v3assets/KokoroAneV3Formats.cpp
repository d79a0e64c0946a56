// The records of the v3 asset set (manifest, tree listing, cached base index), the asset path
// rule and the selection of the files each language keeps.

#include <algorithm>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "Vocalith/foundation/OutsideJson.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/v3assets/KokoroAneV3Assets.h"

namespace vocalith::KokoroAneV3Assets {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Throws the library's own error type, so a handler for nlohmann::json::exception, such as the one
// around the cached index, takes these errors together with those of the library.
[[noreturn]] void typeMismatch(std::string_view key, std::string_view expected) {
    throw Json::type_error::create(302, "type must be " + std::string(expected) + " for key \"" + std::string(key) + "\"",
                                   nullptr);
}

// Hands its argument back, so that the check can stand inside an expression; array() works the
// same way.
const Json& object(const Json& j, std::string_view what) {
    if (!j.is_object()) typeMismatch(what, "object");
    return j;
}

// at() throws the library's out_of_range error for an absent key, where operator[] on a const
// object has undefined behaviour.
const Json& required(const Json& j, std::string_view key) { return j.at(std::string(key)); }

std::string string(const Json& value, std::string_view key) {
    if (!value.is_string()) typeMismatch(key, "string");
    return value.get<std::string>();
}

// Signed 64-bit: a fraction, a text or a number beyond the range fails like a wrong type.
std::int64_t integer(const Json& value, std::string_view key) {
    // The parser stores non-negative integers as unsigned, so the upper bound is tested before the
    // cast: 9223372036854775807 passes, 9223372036854775808 is refused instead of turning
    // negative.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            typeMismatch(key, "a signed 64-bit integer");
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    // Negative integers arrive here. A number written as 1.0 is stored as floating point and is
    // refused although its value is whole.
    if (!value.is_number_integer()) typeMismatch(key, "integer");
    return value.get<std::int64_t>();
}

const Json& array(const Json& value, std::string_view key) {
    if (!value.is_array()) typeMismatch(key, "array");
    return value;
}

File fileFrom(const Json& j) {
    object(j, "files");
    return {string(required(j, "path"), "path"), integer(required(j, "bytes"), "bytes"),
            string(required(j, "sha256"), "sha256")};
}

TreeFile treeFileFrom(const Json& j) {
    object(j, "tree entry");
    TreeFile f;
    f.type = string(required(j, "type"), "type");
    f.path = string(required(j, "path"), "path");
    // An absent key leaves the optional empty. A key that is present with null is a value of the
    // wrong type and throws.
    if (auto it = j.find("size"); it != j.end()) f.size = integer(*it, "size");
    if (auto it = j.find("oid"); it != j.end()) f.oid = string(*it, "oid");
    if (auto it = j.find("lfs"); it != j.end()) {
        object(*it, "lfs");
        f.lfs = TreeFile::LFS{string(required(*it, "oid"), "oid")};
    }
    return f;
}

OrderedJson treeFileJson(const TreeFile& f) {
    // The ordered variant writes keys as they were inserted; the plain Json type would sort them
    // by name.
    OrderedJson j;
    j["type"] = f.type;
    j["path"] = f.path;
    if (f.size) j["size"] = *f.size;
    if (f.oid) j["oid"] = *f.oid;
    if (f.lfs) j["lfs"] = OrderedJson{{"oid", f.lfs->oid}};
    return j;
}

// substr stops at the end of the text, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view s, std::string_view suffix) {
    // The length test has to come first: with a longer suffix the subtraction would wrap round and
    // substr would throw.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

Manifest decodeManifest(std::string_view json) {
    const Json j = parseOutsideJson(json);
    // Decoding settles types and presence, not values. Whether the language, revision and files
    // are the expected ones is left to checkDependencies and validateManifest.
    object(j, "manifest");
    Manifest m;
    m.schemaVersion = integer(required(j, "schema_version"), "schema_version");
    m.language = string(required(j, "language"), "language");
    const Json& base = object(required(j, "base"), "base");
    m.base.repoId = string(required(base, "repo_id"), "repo_id");
    m.base.revision = string(required(base, "revision"), "revision");
    m.base.directory = string(required(base, "directory"), "directory");
    for (const auto& name : array(required(base, "models"), "models")) m.base.models.push_back(string(name, "models"));
    for (const auto& file : array(required(j, "files"), "files")) m.files.push_back(fileFrom(file));
    return m;
}

TreeFile decodeTreeFile(std::string_view json) { return treeFileFrom(parseOutsideJson(json)); }

std::vector<TreeFile> decodeTreeFiles(std::string_view json) {
    const Json j = parseOutsideJson(json);
    std::vector<TreeFile> files;
    // One malformed entry fails the whole listing, so callers do not get a list with gaps. An
    // empty array gives an empty vector.
    for (const auto& entry : array(j, "listing")) files.push_back(treeFileFrom(entry));
    return files;
}

std::string encodeTreeFile(const TreeFile& file) { return treeFileJson(file).dump(); }

std::string encodeTreeFiles(const std::vector<TreeFile>& files) {
    // Made an array from the start, so that no entries encode as "[]" and not as "null", which
    // decodeTreeFiles would refuse.
    OrderedJson j = OrderedJson::array();
    for (const auto& f : files) j.push_back(treeFileJson(f));
    return j.dump();
}

std::string encodeFile(const File& file) {
    OrderedJson j;
    j["path"] = file.path;
    j["bytes"] = file.bytes;
    j["sha256"] = file.sha256;
    return j.dump();
}

void validateAssetPath(std::string_view path) {
    auto unsafe = [&] { return KokoroAneError::downloadFailed("Unsafe asset path: " + std::string(path)); };
    if (path.empty() || path.front() == '/') throw unsafe();
    // Read as unsigned, since the bytes of non-ASCII UTF-8 text would be negative in a signed char
    // and fall under the control character test.
    for (unsigned char c : path) {
        // A NUL would cut the path short on its way to the file system, so that two listed
        // paths could name one file; no other control character belongs in a repository path.
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '?' || c == '#' || c == '%') throw unsafe();
    }
    std::size_t at = 0;
    while (true) {
        const auto slash = path.find('/', at);
        // Takes the text up to the next slash, or the rest. "a//b" yields "a" and then an empty
        // piece, and "a/" ends in an empty one, so both are refused.
        const auto piece = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (piece.empty() || piece == "." || piece == "..") throw unsafe();
        // Leaves only after the last piece has been checked too, so "fast/.." does not slip
        // through.
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
}

std::string basePackagePrefix(std::string_view model, const Manifest& manifest) {
    std::string name(model);
    // The manifest lists these two models without the suffix that their repository folders carry.
    // KokoroNoise_v2 already has it in its name.
    if (name == "KokoroProsody" || name == "KokoroTail") name += "_v2";
    // Under "ANE", KokoroTail gives "ANE/KokoroTail_v2.mlmodelc/" and KokoroNoise_v2 gives
    // "ANE/KokoroNoise_v2.mlpackage/"; under "ANE-zh" the latter ends in ".mlmodelc/" as well.
    const bool compiled = name == "KokoroProsody_v2" || name == "KokoroTail_v2" ||
                          (name == "KokoroNoise_v2" && manifest.base.directory == "ANE-zh");
    // The closing slash makes the prefix match whole folder names, so a folder whose name merely
    // begins the same is not selected.
    return manifest.base.directory + "/" + name + (compiled ? ".mlmodelc/" : ".mlpackage/");
}

std::vector<File> validateManifest(const Manifest& manifest) {
    if (manifest.schemaVersion != 1) throw KokoroAneError::downloadFailed("Unsupported v3 manifest");
    // Covers every listed file, also those dropped below, so one bad path refuses the whole
    // manifest.
    for (const auto& f : manifest.files) validateAssetPath(f.path);
    std::vector<File> kept;
    for (const auto& f : manifest.files) {
        const std::string_view p = f.path;
        const bool package = (startsWith(p, "fast/") || startsWith(p, "decoder/")) &&
                             p.find(".mlpackage/") != std::string_view::npos;
        // A voice counts only at the top level: "af_heart.bin" is kept, "voices/af_heart.bin" is
        // not. Files that fit none of the rules are left out without an error.
        const bool topVoice = p.find('/') == std::string_view::npos && endsWith(p, ".bin");
        if (package || p == "fast/native-source.json" || p == "vocab.json" || topVoice) kept.push_back(f);
    }
    // The set holds views into the strings of kept, so kept must not change while the set is in
    // use. Duplicates are looked for among the kept files alone.
    std::set<std::string_view> paths;
    for (const auto& f : kept)
        if (!paths.insert(f.path).second) throw KokoroAneError::downloadFailed("Incomplete v3 manifest");
    bool complete = paths.count("fast/native-source.json") > 0;
    // Looks for paths such as "fast/KokoroAlbert_32.mlpackage/Manifest.json". The names in
    // requiredV3Packages carry no extension, so it is added here.
    for (auto package : requiredV3Packages)
        complete = complete && paths.count(std::string(package) + ".mlpackage/Manifest.json") > 0;
    if (!complete) throw KokoroAneError::downloadFailed("Incomplete v3 manifest");
    return kept;
}

std::vector<TreeFile> selectBaseFiles(const std::vector<TreeFile>& entries, const Manifest& manifest) {
    std::vector<std::string> prefixes;
    for (auto model : baseModelNames) prefixes.push_back(basePackagePrefix(model, manifest));
    std::vector<TreeFile> kept;
    for (const auto& e : entries) {
        if (e.type != "file") continue;
        if (std::any_of(prefixes.begin(), prefixes.end(), [&](const auto& p) { return startsWith(e.path, p); }))
            kept.push_back(e);
    }
    // Checked after the selection, unlike in validateManifest: an odd name elsewhere in the
    // repository listing does not stop the fetch.
    for (const auto& e : kept) validateAssetPath(e.path);
    std::set<std::string_view> paths;
    for (const auto& e : kept) paths.insert(e.path);
    static constexpr std::array<std::string_view, 3> compiledFiles{"coremldata.bin", "model.mil", "weights/weight.bin"};
    static constexpr std::array<std::string_view, 3> packageFiles{
        "Manifest.json", "Data/com.apple.CoreML/model.mlmodel", "Data/com.apple.CoreML/weights/weight.bin"};
    for (const auto& prefix : prefixes) {
        // The ending of the prefix picks the layout. Seven packages with three files each make 21
        // paths that must be listed; further files in those folders are kept without being
        // required.
        const auto& required = endsWith(prefix, ".mlmodelc/") ? compiledFiles : packageFiles;
        for (auto suffix : required)
            if (!paths.count(prefix + std::string(suffix)))
                throw KokoroAneError::downloadFailed("Pinned base packages are incomplete");
    }
    return kept;
}

void validateLanguage(KokoroAneVariant variant) {
    if (variant != KokoroAneVariant::english && variant != KokoroAneVariant::mandarin &&
        variant != KokoroAneVariant::japanese)
        throw KokoroAneError::inputProcessingFailed("ANE-v3 currently supports English, Japanese and Mandarin");
}

std::string languageCode(KokoroAneVariant variant) {
    switch (variant) {
        case KokoroAneVariant::english: return "en";
        case KokoroAneVariant::mandarin: return "zh";
        case KokoroAneVariant::japanese: return "ja";
        case KokoroAneVariant::spanish: return "es";
        case KokoroAneVariant::french: return "fr";
    }
    // Reached only by a value outside the enumerators above.
    return {};
}

std::string manifestDirectory(KokoroAneVariant variant) {
    // English has its manifest at "ANE-v3/manifest.json", Mandarin at "ANE-v3/zh/manifest.json".
    // ensureAssets puts the same directory before each file path of the manifest.
    return variant == KokoroAneVariant::english ? "ANE-v3" : "ANE-v3/" + languageCode(variant);
}

std::string baseDirectory(KokoroAneVariant variant) {
    // Japanese shares the base packages of English. The name also decides the package form in
    // basePackagePrefix.
    return variant == KokoroAneVariant::mandarin ? "ANE-zh" : "ANE";
}

void checkDependencies(const Manifest& manifest, KokoroAneVariant variant, const Pins& pins) {
    // Compared as sets, so the order of the models and repeated names do not matter, while a
    // missing or additional name does.
    const std::set<std::string> models(manifest.base.models.begin(), manifest.base.models.end());
    const std::set<std::string> expected(baseModelNames.begin(), baseModelNames.end());
    if (manifest.language != languageCode(variant) || manifest.base.repoId != repoId ||
        manifest.base.revision != pins.baseRevision || manifest.base.directory != baseDirectory(variant) ||
        models != expected)
        throw KokoroAneError::downloadFailed("Unexpected v3 checkpoint dependencies");
}

const std::string& Pins::manifestSha256(KokoroAneVariant variant) const {
    switch (variant) {
        case KokoroAneVariant::mandarin: return manifestSha256Mandarin;
        case KokoroAneVariant::japanese: return manifestSha256Japanese;
        // Takes in every variant not named above; ensureAssets has run validateLanguage before it
        // asks for a digest.
        default: return manifestSha256English;
    }
}

}  // namespace vocalith::KokoroAneV3Assets
