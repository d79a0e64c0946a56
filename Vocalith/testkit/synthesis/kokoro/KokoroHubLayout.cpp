/*
 * Fills a fake hub with a Kokoro repository. For each requested subfolder, layOutKokoroHub
 * assembles the stage bundles, vocabulary and, for Mandarin, the polyphone twin in a local scratch
 * folder, then publishes every file found there under the subfolder's name. Voice packs and the
 * caller's extra files go straight to the hub afterwards.
 */
#include "Vocalith/testkit/synthesis/kokoro/KokoroHubLayout.h"

#include <stdexcept>

#include "Vocalith/synthesis/g2p/KokoroAneVariant.h"
#include "Vocalith/synthesis/kokoro/KokoroAneStage.h"
#include "Vocalith/testkit/synthesis/g2p/G2pwStandIns.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroV3HubLayout.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroVocabStandIns.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith::test {

namespace fs = std::filesystem;

std::string kokoroModelMil(bool current) {
    return current ? "program(1.3)\nfunc main<ios18>(tensor<fp16, [1, ?]> x) [FlexibleShapeInformation = "
                     "tuple<tensor<string, []>>((\"x\", [1, 512]))]\n"
                   : "program(1.0)\nfunc main<ios16>(tensor<fp16, [1, 512]> x)\n";
}

void markKokoroBundles(const fs::path& folder, bool current) {
    for (const auto stage : KokoroAneStage::allCases())
        testsupport::writeFile(folder / std::string(stage.bundleName()) / "model.mil", kokoroModelMil(current));
}

std::string kokoroRealVoice(const std::string& name) {
    const auto path = kokoroRealVoiceFolder() / (name + ".bin");
    if (!fs::exists(path)) throw std::runtime_error("No real voice pack " + path.string());
    return testsupport::readFile(path);
}

namespace {

// The prefix is joined to the relative path as it stands, so it has to bring its own trailing
// slash. generic_string keeps repository paths on forward slashes on every platform.
void publish(testkit::FakeHub& hub, const std::string& prefix, const fs::path& folder) {
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            hub.writeFile(kokoroHubRepo, prefix + fs::relative(e.path(), folder).generic_string(),
                          testsupport::readFile(e.path()));
}

// Any name other than the two listed counts as English.
KokoroAneVariant variantOf(const std::string& folder) {
    if (folder == "ANE-zh") return KokoroAneVariant::mandarin;
    if (folder == "ANE-ja") return KokoroAneVariant::japanese;
    return KokoroAneVariant::english;
}

}  // namespace

KokoroHub layOutKokoroHub(testkit::FakeHub& hub, const fs::path& scratch, const KokoroHubOptions& options) {
    KokoroHub result;
    for (const auto& sub : options.folders) {
        const fs::path local = scratch / ("hub-" + sub);
        // Leftovers of an earlier layout have to go first, since publish uploads whatever lies in
        // the folder.
        fs::remove_all(local);
        fs::create_directories(local);
        // Copied bundles have no recorder, so the result then holds no entry for this subfolder.
        if (options.stageBundles) fs::copy(*options.stageBundles, local, fs::copy_options::recursive);
        else result.recorders[sub] = writeKokoroLegacyStandIns(local, options.standIns);
        // Marking comes after the bundles are in place, so that it replaces any "model.mil" they
        // brought along.
        markKokoroBundles(local, !options.legacyBundles);
        writeKokoroStandInVocab(local, variantOf(sub));
        if (sub == "ANE-zh") writeG2pwTwin(local / "g2pw" / "g2pw.mlmodelc", G2pwTwin::answersFloat32, 4);
        publish(hub, sub + "/", local);
    }
    for (const auto& name : options.englishBinaryVoices) hub.writeFile(kokoroHubRepo, "ANE/" + name + ".bin", kokoroRealVoice(name));
    // These two packs are published even when options.folders leaves out their subfolder.
    hub.writeFile(kokoroHubRepo, "ANE-ja/voices/jf_alpha.bin", kokoroRealVoice("jf_alpha"));
    hub.writeFile(kokoroHubRepo, "ANE-zh/voices/zf_001.bin", kokoroRealVoice("zf_xiaobei"));
    for (const auto& name : options.jsonVoices)
        hub.writeFile(kokoroHubRepo, "voices/" + name + ".json", kokoroVoiceJsonRows(kokoroRealVoice(name)));
    for (const auto& [path, file] : options.files) hub.writeFile(kokoroHubRepo, path, testsupport::readFile(file));
    return result;
}

}  // namespace vocalith::test
