// Names that callers hand the Kokoro downloads and that become paths in the model cache: a voice
// name after cleaning, and a lexicon cache name after its check. Every accepted name must stay a
// single entry inside its folder. The first byte picks which; the rest is the name. Linear in the
// input; no file is touched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "Vocalith/synthesis/kokoro/download/KokoroAneResourceDownloader.h"

namespace {

// `name` joined to a folder names one entry directly inside it.
bool staysInside(const std::string& name) {
    const std::filesystem::path folder = "/cache/K";
    const auto joined = (folder / name).lexically_normal();
    return joined.parent_path() == folder && joined.filename() == name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return 0;
    const std::string_view name(reinterpret_cast<const char*>(data) + 1, size - 1);
    using D = vocalith::KokoroAneResourceDownloader;
    if (data[0] % 2 == 0) {
        const std::string clean = D::cleanVoiceName(name);
        if (clean.size() > name.size()) std::abort();
        if (!clean.empty() && (!staysInside(clean + ".bin") || !staysInside(clean + ".json"))) std::abort();
        if (D::cleanVoiceName(clean) != clean) std::abort();  // cleaning is idempotent
    } else if (D::isPlainFileName(name)) {
        if (!staysInside(std::string(name))) std::abort();
    }
    return 0;
}
