// The constants pack's float files and tokenizer: the first byte picks the file the rest becomes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Vocalith/synthesis/pockettts/PocketTtsConstantsLoader.h"
#include "Vocalith/testkit/synthesis/pockettts/LetterTokenizer.h"
#include "platform/testsupport/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so it is flushed and closed when the statement ends, before the
// loader opens the file.
void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const fs::path& root() {
    // Both statics are set up on the first call and reused, so all inputs in a process share one
    // folder.
    static const testsupport::TempDir dir("pockettts-fuzz");
    static const fs::path folder = [] {
        auto path = dir / "english";
        fs::create_directories(path / "constants_bin");
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* files[] = {"bos_emb.bin", "text_embed_table.bin", "bos_before_voice.bin", "tokenizer.model"};
    const auto folder = root() / "constants_bin";
    // All four files are rewritten on each run, or the one replaced by the last input would carry
    // over. The defaults are 32 zero floats (128 bytes) and 1024 zero floats (4096 bytes).
    write(folder / "bos_emb.bin", std::string(128, '\0'));
    write(folder / "text_embed_table.bin", std::string(4096, '\0'));
    write(folder / "bos_before_voice.bin", std::string(4096, '\0'));
    write(folder / "tokenizer.model", vocalith::testkit::pockettts::letterTokenizerModel());
    // Has to follow the defaults, since it overwrites one of them.
    write(folder / files[data[0] % 4], std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    try {
        const auto bundle = vocalith::PocketTtsConstantsLoader::load(root());
        // A load that succeeds must deliver 32 values and whole, nonempty rows of 1024. LoadError
        // is the one accepted refusal; another exception type escapes and ends the run.
        if (bundle.bosEmbedding.size() != 32 || bundle.textEmbedTable.empty() || bundle.textEmbedTable.size() % 1024 != 0)
            __builtin_trap();
        bundle.tokenizer.encode("fuzz the text");
    } catch (const vocalith::PocketTtsConstantsLoader::LoadError&) {
    }
    return 0;
}
