/*
 * Builds the default settings once and hands out copies of them.
 */
#include "Vocalith/recognition/asr/TdtConfig.h"

namespace vocalith {

TdtConfig TdtConfig::defaultConfig() {
    static const TdtConfig shared{};
    return shared;
}

}  // namespace vocalith
