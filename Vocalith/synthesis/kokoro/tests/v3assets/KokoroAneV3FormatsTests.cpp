/*
 * Exercises the v3 asset rules on in-memory records, with no hub and no folders. The helpers build
 * a valid manifest and a complete base listing, and the tests change one detail at a time and
 * compare the exact error text or the files kept. Together the tests follow the data as it is
 * used: path checks, manifest validation, dependency checks, JSON decoding, selection of base
 * files, and finally matching bytes against a size and digest.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/v3assets/KokoroAneV3Assets.h"
#include "platform/core/Digest.h"
#include "platform/testsupport/Errors.h"

using namespace vocalith;
namespace v3assets = vocalith::KokoroAneV3Assets;
using testsupport::catchError;

namespace {

// The two revisions use different letters, so passing one where the other belongs makes a
// comparison fail.
const std::string kBase(40, 'b');

v3assets::Pins testPins() {
    v3assets::Pins p;
    p.v3Revision = std::string(40, 'a');
    p.baseRevision = kBase;
    return p;
}

// The smallest file set validateManifest accepts: the native source and the Manifest.json of each
// required package. Tests add to it or erase from it.
std::vector<std::string> requiredV3Paths() {
    std::vector<std::string> paths{"fast/native-source.json"};
    for (auto package : v3assets::requiredV3Packages) paths.push_back(std::string(package) + ".mlpackage/Manifest.json");
    return paths;
}

// Builds a manifest that passes as it stands when given the required paths. The sizes and digests
// are placeholders, which is enough here because no file contents are checked against them.
v3assets::Manifest manifestWith(std::vector<std::string> paths, std::string directory = "ANE") {
    v3assets::Manifest m;
    m.schemaVersion = 1;
    m.language = "en";
    m.base = {std::string(v3assets::repoId), kBase, std::move(directory),
              std::vector<std::string>(v3assets::baseModelNames.begin(), v3assets::baseModelNames.end())};
    // The vector was taken by value, so its strings can be moved out without touching the caller's
    // list.
    for (auto& p : paths) m.files.push_back({std::move(p), 1, std::string(64, '0')});
    return m;
}

std::string downloadMessage(const std::string& text) { return "KokoroAne download failed: " + text; }

// Returns the error text so that a test can check the message along with the failure. An accepted
// input gives "(no error)", which the table tests use as their expected value.
template <class F>
std::string failureOf(F&& f) {
    auto e = catchError<KokoroAneError>(std::forward<F>(f));
    return e ? e->errorDescription() : "(no error)";
}

// Every required file of the seven packages of `directory`, as a listing.
std::vector<v3assets::TreeFile> completeListing(const v3assets::Manifest& manifest) {
    std::vector<v3assets::TreeFile> entries;
    for (auto model : v3assets::baseModelNames) {
        const std::string prefix = v3assets::basePackagePrefix(model, manifest);
        // The prefix already encodes which form a model takes in this directory, and the two forms
        // need different files. Asking the prefix keeps this helper right for both ANE and ANE-zh.
        const bool compiled = prefix.ends_with(".mlmodelc/");
        const std::vector<std::string> files =
            compiled ? std::vector<std::string>{"coremldata.bin", "model.mil", "weights/weight.bin"}
                     : std::vector<std::string>{"Manifest.json", "Data/com.apple.CoreML/model.mlmodel",
                                                "Data/com.apple.CoreML/weights/weight.bin"};
        // A directory entry is listed ahead of its files, without the trailing slash. Seven models
        // thus give 28 entries, of which 21 are files that selection should keep.
        entries.push_back({"directory", prefix.substr(0, prefix.size() - 1), 0, "0", std::nullopt});
        for (const auto& f : files) entries.push_back({"file", prefix + f, 1, std::string(40, '0'), std::nullopt});
    }
    return entries;
}

}  // namespace

TEST(KokoroAneV3AssetPath, RefusesPathsThatCouldLeaveOrAliasTheFolder) {
    // Dots matter only when they make up a whole path component: "..a/b" and "a../b" are ordinary
    // names. Spaces and non-ASCII letters are accepted as well.
    for (std::string safe : {"a", "fast/KokoroAlbert_32.mlpackage/Manifest.json", "a/b.c/d", "..a/b", "a../b", "a b",
                             "voices/zf_001.bin", "ü/名前"}) {
        EXPECT_NO_THROW(v3assets::validateAssetPath(safe)) << safe;
    }
    // Covers empty and absolute paths, empty or dot components at the start, middle and end,
    // backslashes, characters with a meaning in URLs, and control characters. The explicit length
    // of 3 keeps the NUL inside the string, where a plain literal would stop at "a".
    const std::vector<std::string> unsafe{"", "/a", "a//b", "a/", "./a", "a/./b", ".", "a/../b", "..", "a/..",
                                          "a\\b", "a?b", "a#b", "a%2e", std::string("a\0b", 3), "a\nb", "a\tb",
                                          "a\x1f", "a\x7f"};
    // The message repeats the path in full, embedded NUL included. The JSON dump is there so that
    // control characters print as escapes when a case fails.
    for (const auto& path : unsafe)
        EXPECT_EQ(failureOf([&] { v3assets::validateAssetPath(path); }), downloadMessage("Unsafe asset path: " + path))
            << nlohmann::json(path).dump();
}

TEST(KokoroAneV3Manifest, KeepsOnlyTheFilesTheFolderUses) {
    auto paths = requiredV3Paths();
    // The extras mix files to keep with near misses: a README and a config in a folder that is
    // used, a package in a folder that is not, and a voice other than the default.
    for (std::string extra : {"fast/README.md", "fast/KokoroAlbert_32.mlpackage/Data/com.apple.CoreML/weights/weight.bin",
                              "decoder/KokoroDecoderPre_120.mlpackage/Data/com.apple.CoreML/model.mlmodel",
                              "other/KokoroX.mlpackage/Manifest.json", "vocab.json", "af_heart.bin",
                              "voices/af_bella.bin", "notes.txt", "fast/config.json"})
        paths.push_back(extra);
    const auto kept = v3assets::validateManifest(manifestWith(paths));
    std::vector<std::string> keptPaths;
    for (const auto& f : kept) keptPaths.push_back(f.path);
    // Kept files stay in manifest order, so the accepted extras follow the required paths in the
    // order they were added.
    std::vector<std::string> expected = requiredV3Paths();
    for (std::string p : {"fast/KokoroAlbert_32.mlpackage/Data/com.apple.CoreML/weights/weight.bin",
                          "decoder/KokoroDecoderPre_120.mlpackage/Data/com.apple.CoreML/model.mlmodel", "vocab.json",
                          "af_heart.bin"})
        expected.push_back(p);
    EXPECT_EQ(keptPaths, expected);
}

TEST(KokoroAneV3Manifest, RefusesWhatTheVersionAndFileRulesRefuse) {
    struct Case {
        const char* name;
        v3assets::Manifest manifest;
        std::string message;
    };
    auto version2 = manifestWith(requiredV3Paths());
    version2.schemaVersion = 2;
    // A repeated required file is refused just like a missing one: the native source has to appear
    // exactly once.
    auto doubled = requiredV3Paths();
    doubled.push_back("fast/native-source.json");
    auto noDecoder200 = requiredV3Paths();
    std::erase(noDecoder200, "decoder/KokoroDecoderPre_200.mlpackage/Manifest.json");
    auto noSource = requiredV3Paths();
    std::erase(noSource, "fast/native-source.json");
    // This path would be dropped by the filter, yet it must still be refused: paths are checked
    // before files are left out.
    auto unsafeUnkept = requiredV3Paths();
    unsafeUnkept.insert(unsafeUnkept.begin(), "docs/../../etc");
    // With two faults in one manifest the version message wins, so a manifest of another schema is
    // turned away before its paths are judged.
    auto badVersionAndPath = manifestWith(unsafeUnkept);
    badVersionAndPath.schemaVersion = 2;
    const std::vector<Case> cases{
        {"schema version 2", version2, "Unsupported v3 manifest"},
        {"version before paths", badVersionAndPath, "Unsupported v3 manifest"},
        {"native source twice", manifestWith(doubled), "Incomplete v3 manifest"},
        {"no KokoroDecoderPre_200", manifestWith(noDecoder200), "Incomplete v3 manifest"},
        {"no native source", manifestWith(noSource), "Incomplete v3 manifest"},
        {"unsafe path of a file not kept", manifestWith(unsafeUnkept), "Unsafe asset path: docs/../../etc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { v3assets::validateManifest(c.manifest); }), downloadMessage(c.message)) << c.name;
}

TEST(KokoroAneV3Manifest, DependenciesMustBeThePinnedBaseCheckpoint) {
    const auto pins = testPins();
    std::vector<std::string> models(v3assets::baseModelNames.begin(), v3assets::baseModelNames.end());
    struct Case {
        const char* name;
        KokoroAneVariant variant;
        // An edit is applied to a fresh valid manifest, so a case fails for its own change and not
        // for one left over from an earlier case.
        std::function<void(v3assets::Manifest&)> edit;
        bool accepted;
    };
    // The model names are compared as a set: a repeated name changes nothing, while a missing or
    // additional one is refused. The language has to fit the variant and so does the directory,
    // with Japanese sharing ANE with English and Mandarin needing ANE-zh.
    const std::vector<Case> cases{
        {"as pinned", KokoroAneVariant::english, [](auto&) {}, true},
        {"a model twice", KokoroAneVariant::english, [](auto& m) { m.base.models.push_back("KokoroTail"); }, true},
        {"six models", KokoroAneVariant::english, [](auto& m) { m.base.models.pop_back(); }, false},
        {"an eighth model", KokoroAneVariant::english, [](auto& m) { m.base.models.push_back("KokoroExtra"); }, false},
        {"other language", KokoroAneVariant::japanese, [](auto&) {}, false},
        {"japanese on ANE", KokoroAneVariant::japanese, [](auto& m) { m.language = "ja"; }, true},
        {"mandarin on ANE", KokoroAneVariant::mandarin, [](auto& m) { m.language = "zh"; }, false},
        {"mandarin on ANE-zh", KokoroAneVariant::mandarin,
         [](auto& m) {
             m.language = "zh";
             m.base.directory = "ANE-zh";
         },
         true},
        {"other repository", KokoroAneVariant::english, [](auto& m) { m.base.repoId = "Quenmar/other"; }, false},
        {"other revision", KokoroAneVariant::english, [](auto& m) { m.base.revision = std::string(40, 'c'); }, false},
    };
    for (const auto& c : cases) {
        auto m = manifestWith(requiredV3Paths());
        c.edit(m);
        const auto failure = failureOf([&] { v3assets::checkDependencies(m, c.variant, pins); });
        EXPECT_EQ(failure, c.accepted ? "(no error)" : downloadMessage("Unexpected v3 checkpoint dependencies"))
            << c.name;
    }
}

TEST(KokoroAneV3Records, DecodeRequiredKeysAndTypesStrictly) {
    // Unknown keys appear at the top level, inside "base" and inside a file entry, so the decoder
    // must ignore them at all three levels.
    const std::string good = R"({"schema_version": 1, "language": "en", "extra": [1],
        "base": {"repo_id": "r", "revision": "v", "directory": "ANE", "models": ["KokoroAlbert"], "x": null},
        "files": [{"path": "fast/a", "bytes": 9007199254740993, "sha256": "ab", "note": "ignored"}]})";
    const auto m = v3assets::decodeManifest(good);
    EXPECT_EQ(m.base.models, std::vector<std::string>{"KokoroAlbert"});
    ASSERT_EQ(m.files.size(), 1u);
    // Read through a double, this would come back as 9007199254740992.
    EXPECT_EQ(m.files[0].bytes, 9007199254740993);  // beyond a double's exact integers

    // Replaces the first occurrence in a copy of the good text. The searched text must occur
    // there, since otherwise replace would throw on the invalid position.
    auto edited = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // The edits break one requirement at a time: a key left out, a string or a fraction in place
    // of an integer, a wrong element type, or a null entry. The size 9223372036854775808 is one
    // above the largest signed 64-bit value and must be refused, not wrapped.
    const std::vector<std::string> bad{
        edited(R"("schema_version": 1, )", ""),
        edited(R"("schema_version": 1)", R"("schema_version": "1")"),
        edited(R"("schema_version": 1)", R"("schema_version": 1.5)"),
        edited(R"("bytes": 9007199254740993)", R"("bytes": 9223372036854775808)"),
        edited(R"("sha256": "ab", )", ""),
        edited(R"("models": ["KokoroAlbert"])", R"("models": "KokoroAlbert")"),
        edited(R"("models": ["KokoroAlbert"])", R"("models": [1])"),
        edited(R"("directory": "ANE", )", ""),
        edited(R"("files": [)", R"("files": [null, )"),
        "[]",
        "{",
        good + std::string("\0junk", 5),  // the document fills the text
    };
    for (const auto& text : bad) EXPECT_THROW(v3assets::decodeManifest(text), nlohmann::json::exception) << text;
    // The explicit length of 7 keeps the text after the NUL. A parser that stopped at the NUL
    // would see a valid empty array and accept it.
    EXPECT_THROW(v3assets::decodeTreeFiles(std::string("[]\0[{}]", 7)), nlohmann::json::exception);
    // Decoding checks the type but not the range, so a negative size passes through unchanged.
    EXPECT_EQ(v3assets::decodeManifest(edited(R"("bytes": 9007199254740993)", R"("bytes": -3)")).files[0].bytes, -3);

    // Optional keys may be left out, but one that is present must have the right type: a size
    // given as a string is refused, and so is an "lfs" object without its "oid". "path" is
    // required, and the top level must be an array.
    EXPECT_THROW(v3assets::decodeTreeFiles(R"([{"type": "file"}])"), nlohmann::json::exception);
    EXPECT_THROW(v3assets::decodeTreeFiles(R"([{"type": "file", "path": "a", "size": "3"}])"), nlohmann::json::exception);
    EXPECT_THROW(v3assets::decodeTreeFiles(R"([{"type": "file", "path": "a", "lfs": {"size": 3}}])"),
                 nlohmann::json::exception);
    EXPECT_THROW(v3assets::decodeTreeFiles(R"({"type": "file", "path": "a"})"), nlohmann::json::exception);
}

TEST(KokoroAneV3Records, TreeFilesEncodeTheirKeysInOrderAndRoundTrip) {
    // Unset optionals are left out of the text instead of being written as null, and they decode
    // back to unset.
    const v3assets::TreeFile bare{"file", "ANE/x", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(v3assets::encodeTreeFile(bare), R"({"type":"file","path":"ANE/x"})");
    EXPECT_EQ(v3assets::decodeTreeFiles(v3assets::encodeTreeFiles({bare})), std::vector<v3assets::TreeFile>{bare});

    // Compared as text, so key order and the lack of spaces are part of the format and not just
    // the values.
    const v3assets::TreeFile full{"file", "ANE/y", 12, "abc", v3assets::TreeFile::LFS{"def"}};
    EXPECT_EQ(v3assets::encodeTreeFile(full), R"({"type":"file","path":"ANE/y","size":12,"oid":"abc","lfs":{"oid":"def"}})");
    EXPECT_EQ(v3assets::decodeTreeFile(v3assets::encodeTreeFile(full)), full);
    EXPECT_EQ(v3assets::encodeFile({"fast/a", 3, "ff"}), R"({"path":"fast/a","bytes":3,"sha256":"ff"})");
}

TEST(KokoroAneV3BasePackages, PrefixesFollowTheModelAndDirectory) {
    struct Row {
        std::string_view model;
        const char* ane;
        const char* aneZh;
    };
    // KokoroNoise_v2 is the one model whose form depends on the directory: a package under ANE and
    // a compiled folder under ANE-zh. KokoroProsody and KokoroTail gain a "_v2" suffix and are
    // compiled in both.
    const std::vector<Row> rows{
        {"KokoroAlbert", "ANE/KokoroAlbert.mlpackage/", "ANE-zh/KokoroAlbert.mlpackage/"},
        {"KokoroPostAlbert", "ANE/KokoroPostAlbert.mlpackage/", "ANE-zh/KokoroPostAlbert.mlpackage/"},
        {"KokoroAlignment", "ANE/KokoroAlignment.mlpackage/", "ANE-zh/KokoroAlignment.mlpackage/"},
        {"KokoroProsody", "ANE/KokoroProsody_v2.mlmodelc/", "ANE-zh/KokoroProsody_v2.mlmodelc/"},
        {"KokoroNoise_v2", "ANE/KokoroNoise_v2.mlpackage/", "ANE-zh/KokoroNoise_v2.mlmodelc/"},
        {"KokoroVocoder", "ANE/KokoroVocoder.mlpackage/", "ANE-zh/KokoroVocoder.mlpackage/"},
        {"KokoroTail", "ANE/KokoroTail_v2.mlmodelc/", "ANE-zh/KokoroTail_v2.mlmodelc/"},
    };
    const auto ane = manifestWith({}, "ANE");
    const auto aneZh = manifestWith({}, "ANE-zh");
    for (const auto& r : rows) {
        EXPECT_EQ(v3assets::basePackagePrefix(r.model, ane), r.ane);
        EXPECT_EQ(v3assets::basePackagePrefix(r.model, aneZh), r.aneZh);
    }
}

TEST(KokoroAneV3BasePackages, SelectionKeepsPackageFilesAndRequiresEachPackagesFiles) {
    const auto english = manifestWith({}, "ANE");
    auto listing = completeListing(english);
    // Three entries probe the filter: a file beside the packages, an additional file inside one,
    // and a package of the other directory. Only the second should survive.
    listing.insert(listing.begin(), {"file", "ANE/vocab.json", 3, "x", std::nullopt});
    listing.push_back({"file", "ANE/KokoroAlbert.mlpackage/Data/extra.txt", 3, "x", std::nullopt});
    listing.push_back({"file", "ANE-zh/KokoroAlbert.mlpackage/Manifest.json", 3, "x", std::nullopt});
    const auto kept = v3assets::selectBaseFiles(listing, english);
    // Seven packages with three files each plus the additional one make 22; the directory entries
    // are dropped.
    ASSERT_EQ(kept.size(), 7u * 3u + 1u);
    // The order of the listing is preserved, which gives the downloads that follow a predictable
    // order.
    EXPECT_EQ(kept.front().path, "ANE/KokoroAlbert.mlpackage/Manifest.json");
    EXPECT_EQ(kept.back().path, "ANE/KokoroAlbert.mlpackage/Data/extra.txt");

    // Mandarin's noise model is a compiled folder, English's a package.
    const auto mandarin = manifestWith({}, "ANE-zh");
    auto zh = completeListing(mandarin);
    EXPECT_NO_THROW(v3assets::selectBaseFiles(zh, mandarin));
    // A single absent file is enough to refuse the whole selection, even though the rest of the
    // package is listed.
    std::erase_if(zh, [](const auto& e) { return e.path == "ANE-zh/KokoroNoise_v2.mlmodelc/model.mil"; });
    EXPECT_EQ(failureOf([&] { v3assets::selectBaseFiles(zh, mandarin); }),
              downloadMessage("Pinned base packages are incomplete"));
    for (std::string missing : {"ANE/KokoroNoise_v2.mlpackage/Manifest.json",
                                "ANE/KokoroNoise_v2.mlpackage/Data/com.apple.CoreML/weights/weight.bin"}) {
        // The listing is rebuilt for each case, so exactly one file is missing at a time.
        auto en = completeListing(english);
        std::erase_if(en, [&](const auto& e) { return e.path == missing; });
        EXPECT_EQ(failureOf([&] { v3assets::selectBaseFiles(en, english); }),
                  downloadMessage("Pinned base packages are incomplete"))
            << missing;
    }

    // A required path listed as something other than a file does not count.
    auto notFile = completeListing(english);
    for (auto& e : notFile)
        if (e.path == "ANE/KokoroTail_v2.mlmodelc/model.mil") e.type = "directory";
    EXPECT_EQ(failureOf([&] { v3assets::selectBaseFiles(notFile, english); }),
              downloadMessage("Pinned base packages are incomplete"));

    auto dotted = completeListing(english);
    // This path starts with a package prefix and would therefore be kept, so it has to pass the
    // path check, which its dot components fail. Unlike manifest validation, selection applies
    // that check after filtering.
    dotted.push_back({"file", "ANE/KokoroVocoder.mlpackage/../../secret", 1, "x", std::nullopt});
    dotted.push_back({"file", "ANE/elsewhere/../x", 1, "x", std::nullopt});  // not kept, not checked
    EXPECT_EQ(failureOf([&] { v3assets::selectBaseFiles(dotted, english); }),
              downloadMessage("Unsafe asset path: ANE/KokoroVocoder.mlpackage/../../secret"));
}

TEST(KokoroAneV3Languages, OnlyEnglishMandarinAndJapaneseHaveV3Assets) {
    for (auto variant : {KokoroAneVariant::spanish, KokoroAneVariant::french})
        EXPECT_EQ(failureOf([&] { v3assets::validateLanguage(variant); }),
                  "KokoroAne input processing failed: ANE-v3 currently supports English, Japanese and Mandarin");
    // English has no subfolder in the repository, while Mandarin and Japanese have one named after
    // their language code.
    EXPECT_EQ(v3assets::manifestDirectory(KokoroAneVariant::english), "ANE-v3");
    EXPECT_EQ(v3assets::manifestDirectory(KokoroAneVariant::mandarin), "ANE-v3/zh");
    EXPECT_EQ(v3assets::manifestDirectory(KokoroAneVariant::japanese), "ANE-v3/ja");
    const auto pins = testPins();
    // The local folder joins the root, the repository's folder name, the v3 revision and the
    // language code.
    EXPECT_EQ(v3assets::languageDirectory(KokoroAneVariant::japanese, std::filesystem::path("/r"), pins),
              std::filesystem::path("/r/kokoro-82m-coreml/ANE-v3/" + pins.v3Revision + "/ja"));
}

TEST(KokoroAneV3Digests, ListingEntriesVerifyBySizeAndTheirOwnDigest) {
    const std::string content = "weights";
    // This is a view into `content`, which must stay alive and unchanged while the cases run.
    const auto bytes = std::as_bytes(std::span(content));
    const std::string sha256 = "bd8d2ab4b0d8a4b4d7bdd8c4ffb3cb72dbfd4a1ea1b7c0e07e9e8a3f2da1b4a1";  // not this content
    const std::string blob = "c8c1e57d6b06a29cf0b0ac8e0b0a87ed4de8f0ff";  // not this content either
    platform::Digest s256(platform::Digest::Algorithm::sha256);
    s256.update(content);
    const std::string realSha256 = s256.finishHex();
    platform::Digest s1(platform::Digest::Algorithm::sha1);
    // Git hashes a blob as the word "blob", the content length, a NUL and then the content, all
    // under SHA-1. The 7 is the length of "weights", so changing the content means changing this
    // header too.
    const std::string header = "blob 7";
    // The additional byte is the NUL that terminates the std::string, and it is part of what git
    // hashes.
    s1.update(header.data(), header.size() + 1);
    s1.update(content);
    const std::string realBlob = s1.finishHex();
    // Digests are compared as text in lower case, so the same value in capitals must not match.
    std::string upper = realSha256;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        const char* name;
        v3assets::TreeFile entry;
        bool matches;
    };
    // When an entry has an LFS digest, that one decides: a wrong blob id beside it does no harm,
    // and a right one does not rescue it. The size must be present and equal in either case, and
    // an entry without a digest does not match.
    const std::vector<Case> cases{
        {"lfs digest", {"file", "p", 7, blob, v3assets::TreeFile::LFS{realSha256}}, true},
        {"lfs wins over a right blob id", {"file", "p", 7, realBlob, v3assets::TreeFile::LFS{sha256}}, false},
        {"blob id", {"file", "p", 7, realBlob, std::nullopt}, true},
        {"wrong blob id", {"file", "p", 7, blob, std::nullopt}, false},
        {"no size", {"file", "p", std::nullopt, realBlob, std::nullopt}, false},
        {"other size", {"file", "p", 8, std::nullopt, v3assets::TreeFile::LFS{realSha256}}, false},
        {"no digest", {"file", "p", 7, std::nullopt, std::nullopt}, false},
        {"upper-case digest", {"file", "p", 7, std::nullopt, v3assets::TreeFile::LFS{upper}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(v3assets::matchesListing(bytes, c.entry), c.matches) << c.name;
    // Pinned files follow the same rule with both values given directly: the size and the
    // lower-case SHA-256 must agree.
    EXPECT_TRUE(v3assets::matchesPin(bytes, 7, realSha256));
    EXPECT_FALSE(v3assets::matchesPin(bytes, 8, realSha256));
    EXPECT_FALSE(v3assets::matchesPin(bytes, 7, upper));
}
