/*
 * Maps each chunk latency to its model repository and to a folder name built from the
 * milliseconds, such as nemotron_coreml_560ms.
 */
#include "Vocalith/recognition/nemotron/NemotronChunkSize.h"

namespace vocalith {

Repo NemotronChunkSize::repo() const noexcept {
    switch (value_) {
        case ms2240: return Repo::nemotronStreaming2240;
        case ms1120: return Repo::nemotronStreaming1120;
        case ms560: return Repo::nemotronStreaming560;
    }
    // A value outside the three cases falls back to the 2240 ms set.
    return Repo::nemotronStreaming2240;
}

std::string NemotronChunkSize::subdirectory() const {
    return "nemotron_coreml_" + std::to_string(rawValue()) + "ms";
}

}  // namespace vocalith
