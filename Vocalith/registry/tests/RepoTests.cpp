/*
 * Checks the repository catalogue in three ways: against naming rules, against two tables that
 * list the exceptions to those rules, and against literal values. The main test walks all the
 * cases and works out what each accessor should return from the raw value, unless a table supplies
 * its own value. The other tests cover uniqueness, exact parsing of raw values and the revision to
 * download. The case count is written out in two tests, so adding a repository means changing both
 * numbers, plus the tables if it breaks a rule.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_set>

#include "Vocalith/registry/Repo.h"

using vocalith::Repo;

namespace {

// The folders and hub paths that do not follow the derivation rules.
struct Own {
    // Empty means the folder is the repository's name with "-coreml" taken out.
    std::optional<std::string_view> folderName;
    // Empty means the hub path equals the raw value.
    std::optional<std::string_view> remotePath;
};

// A repository missing here must follow both rules. The two CTC entries are listed because their
// folders keep "-coreml", which the rule would strip. Several entries may share one hub path, as
// the three EOU sizes do, but their folders have to differ.
const std::map<Repo::Value, Own> ownValues{
    {Repo::parakeetCtc110m, {"parakeet-ctc-110m-coreml", "Quenmar/parakeet-ctc-110m-coreml"}},
    {Repo::parakeetCtc06b, {"parakeet-ctc-0.6b-coreml", "Quenmar/parakeet-ctc-0.6b-coreml"}},
    {Repo::parakeetJa, {"parakeet-ja", std::nullopt}},
    {Repo::parakeetEou160, {"parakeet-eou-streaming/160ms", "Quenmar/parakeet-realtime-eou-120m-coreml"}},
    {Repo::parakeetEou320, {"parakeet-eou-streaming/320ms", "Quenmar/parakeet-realtime-eou-120m-coreml"}},
    {Repo::parakeetEou1280, {"parakeet-eou-streaming/1280ms", "Quenmar/parakeet-realtime-eou-120m-coreml"}},
    {Repo::nemotronStreaming2240, {"nemotron-streaming/2240ms", "Quenmar/nemotron-speech-streaming-en-0.6b-coreml"}},
    {Repo::nemotronStreaming1120, {"nemotron-streaming/1120ms", "Quenmar/nemotron-speech-streaming-en-0.6b-coreml"}},
    {Repo::nemotronStreaming560, {"nemotron-streaming/560ms", "Quenmar/nemotron-speech-streaming-en-0.6b-coreml"}},
    {Repo::nemotronMultilingual,
     {"nemotron-multilingual", "Quenmar/Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML"}},
    {Repo::kokoro, {"kokoro", std::nullopt}},
    {Repo::kokoroAne, {"kokoro-82m-coreml/ANE", "Quenmar/kokoro-82m-coreml"}},
    {Repo::kokoroAneZh, {"kokoro-82m-coreml/ANE-zh", "Quenmar/kokoro-82m-coreml"}},
    {Repo::kokoroAneJa, {"kokoro-82m-coreml/ANE-ja", "Quenmar/kokoro-82m-coreml"}},
    {Repo::sortformer, {"sortformer", "Quenmar/diar-streaming-sortformer-coreml"}},
    {Repo::lseendAmi, {"ls-eend/ami", "Quenmar/ls-eend-coreml"}},
    {Repo::lseendCallHome, {"ls-eend/ch", "Quenmar/ls-eend-coreml"}},
    {Repo::lseendDihard2, {"ls-eend/dih2", "Quenmar/ls-eend-coreml"}},
    {Repo::lseendDihard3, {"ls-eend/dih3", "Quenmar/ls-eend-coreml"}},
    {Repo::parakeetTdtCtc110m, {"parakeet-tdt-ctc-110m", "Quenmar/parakeet-tdt-ctc-110m-coreml"}},
    {Repo::cohereTranscribeCoreml, {"cohere-transcribe/q8", "Quenmar/cohere-transcribe-03-2026-coreml"}},
    {Repo::styletts2, {"styletts2", "Quenmar/StyleTTS-2-coreml"}},
    {Repo::supertonic3, {"supertonic-3", std::nullopt}},
    {Repo::inflectMicro, {"inflect-v2-coreml/micro", "Quenmar/inflect-v2-coreml"}},
    {Repo::inflectNano, {"inflect-v2-coreml/nano", "Quenmar/inflect-v2-coreml"}},
    {Repo::paradeeInt8, {"paradee-8m-coreml/int8", "Quenmar/paradee-8m-coreml"}},
    {Repo::paradeeFp32, {"paradee-8m-coreml/fp32", "Quenmar/paradee-8m-coreml"}},
};

// Absence counts as well: a repository without an entry must report no sub-path.
const std::map<Repo::Value, std::string_view> subPaths{
    {Repo::parakeetEou160, "160ms"},
    {Repo::parakeetEou320, "320ms"},
    {Repo::parakeetEou1280, "1280ms"},
    {Repo::nemotronStreaming2240, "nemotron_coreml_2240ms"},
    {Repo::nemotronStreaming1120, "nemotron_coreml_1120ms"},
    {Repo::nemotronStreaming560, "nemotron_coreml_560ms"},
    {Repo::kokoroAne, "ANE"},
    {Repo::kokoroAneZh, "ANE-zh"},
    {Repo::kokoroAneJa, "ANE-ja"},
    {Repo::lseendAmi, "optimized/ami"},
    {Repo::lseendCallHome, "optimized/ch"},
    {Repo::lseendDihard2, "optimized/dih2"},
    {Repo::lseendDihard3, "optimized/dih3"},
    {Repo::cohereTranscribeCoreml, "q8"},
    {Repo::styletts2, "iteration_3/compiled"},
    {Repo::inflectMicro, "micro"},
    {Repo::inflectNano, "nano"},
    {Repo::paradeeInt8, "int8"},
    {Repo::paradeeFp32, "fp32"},
};

// Removes the text wherever it stands, not just at the end: "kokoro-82m-coreml/ANE" would become
// "kokoro-82m/ANE".
std::string withoutCoreml(std::string_view name) {
    std::string s(name);
    // The search restarts from the front after an erase, so a match formed by joining the two
    // sides is removed too. It ends because each erase shortens the string by seven characters.
    for (auto at = s.find("-coreml"); at != std::string::npos; at = s.find("-coreml")) s.erase(at, 7);
    return s;
}

// Picks the cases whose sub-path has the "nemotron_coreml_" prefix. The multilingual Nemotron is
// left out, as it has no sub-path.
bool isNemotronStreaming(Repo r) {
    return r == Repo::nemotronStreaming2240 || r == Repo::nemotronStreaming1120 || r == Repo::nemotronStreaming560;
}

}  // namespace

TEST(RepoTest, EveryCaseFollowsTheCatalogueRules) {
    const auto all = Repo::allCases();
    ASSERT_EQ(all.size(), 49u);
    EXPECT_EQ(all.front(), Repo::cuaS1Forms);
    EXPECT_EQ(all.back(), Repo::chatterboxNano);

    for (Repo repo : all) {
        // The checks below print no repository of their own, so this trace tells which one failed.
        SCOPED_TRACE(std::string(repo.rawValue()));
        ASSERT_TRUE(repo.rawValue().starts_with("Quenmar/"));
        EXPECT_EQ("Quenmar/" + std::string(repo.name()), repo.rawValue());
        EXPECT_EQ(Repo::fromRawValue(repo.rawValue()), repo);

        auto own = ownValues.find(repo);
        // A default Own has both fields empty, which sends both checks below to the derived
        // values.
        const Own values = own == ownValues.end() ? Own{} : own->second;
        // value_or gives a view of the temporary string here. It lives until the comparison ends,
        // so keeping the result in a variable would leave it dangling.
        EXPECT_EQ(repo.folderName(), values.folderName.value_or(withoutCoreml(repo.name())));
        EXPECT_EQ(repo.remotePath(), values.remotePath.value_or(repo.rawValue()));

        auto sub = subPaths.find(repo);
        // Being an ASSERT, this ends the test on a mismatch, so the dereference below does not
        // meet an empty optional.
        ASSERT_EQ(repo.subPath().has_value(), sub != subPaths.end());
        if (sub == subPaths.end()) continue;
        EXPECT_EQ(*repo.subPath(), sub->second);
        // The hub keeps the streaming Nemotron chunk folders under a prefix of their own.
        const std::string local = isNemotronStreaming(repo)
                                      ? std::string(repo.remotePath()) + "/" + std::string(sub->second).substr(16)
                                      : std::string(repo.remotePath()) + "/" + std::string(sub->second);
        // The raw value is the hub path plus the sub-path. For Nemotron, substr(16) cuts
        // "nemotron_coreml_2240ms" to "2240ms", so the raw value ends in "/2240ms".
        EXPECT_EQ(repo.rawValue(), local);
    }
}

TEST(RepoTest, EachCaseHasItsOwnCacheFolderAndId) {
    // The sets hold views, so the text behind them has to outlive the loop's copy of the
    // repository.
    std::set<std::string_view> folders, ids;
    std::unordered_set<Repo> hashed;
    for (Repo repo : Repo::allCases()) {
        EXPECT_TRUE(folders.insert(repo.folderName()).second) << repo.folderName();
        EXPECT_TRUE(ids.insert(repo.rawValue()).second) << repo.rawValue();
        hashed.insert(repo);
    }
    // Shows that hashing and equality together keep all the cases apart.
    EXPECT_EQ(hashed.size(), 49u);
}

// Matching does no trimming, case folding or completion. A hub path shared by several cases is
// refused too, since without its chunk folder it names none of them.
TEST(RepoTest, RawValueMatchIsExact) {
    EXPECT_EQ(Repo::fromRawValue("Quenmar/silero-vad-coreml"), Repo::vad);
    for (const char* raw :
         {"silero-vad-coreml", "quenmar/silero-vad-coreml", " Quenmar/silero-vad-coreml", "Quenmar/silero-vad-coreml ",
          "Quenmar/silero-vad", "Quenmar/parakeet-realtime-eou-120m-coreml", ""}) {
        EXPECT_EQ(Repo::fromRawValue(raw), std::nullopt) << raw;
    }
}

// Literal values that bypass withoutCoreml and the tables, so a mistake in those helpers cannot
// hide a wrong catalogue entry.
TEST(RepoTest, SpotValuesOfTheCatalogue) {
    EXPECT_EQ(Repo(Repo::parakeetV3).folderName(), "parakeet-tdt-0.6b-v3");
    EXPECT_EQ(Repo(Repo::parakeetCtc110m).folderName(), "parakeet-ctc-110m-coreml");
    EXPECT_EQ(Repo(Repo::nemotronMultilingual).folderName(), "nemotron-multilingual");
    EXPECT_EQ(Repo(Repo::parakeetEou160).folderName(), "parakeet-eou-streaming/160ms");
    EXPECT_EQ(Repo(Repo::parakeetEou160).remotePath(), "Quenmar/parakeet-realtime-eou-120m-coreml");
    EXPECT_EQ(Repo(Repo::kokoro).subPath(), std::nullopt);
    EXPECT_EQ(Repo(Repo::kokoro).remotePath(), Repo(Repo::kokoroAne).remotePath());
    EXPECT_EQ(Repo(Repo::vad).rawValue(), "Quenmar/silero-vad-coreml");
    EXPECT_EQ(Repo(Repo::chatterboxNano).folderName(), "chatterbox-nano");
}

TEST(RepoTest, OnlyTheDiarizerIsPinnedToACommit) {
    for (Repo repo : Repo::allCases()) {
        if (repo == Repo::diarizer) continue;
        EXPECT_EQ(repo.revision(), "main") << repo.rawValue();
    }
    const auto pinned = Repo(Repo::diarizer).revision();
    EXPECT_EQ(pinned, Repo::diarizerPinnedRevision);
    // A full Git SHA-1 is 40 lowercase hex digits; a branch name or a shortened hash fails here.
    ASSERT_EQ(pinned.size(), 40u);
    EXPECT_TRUE(std::all_of(pinned.begin(), pinned.end(),
                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
}
