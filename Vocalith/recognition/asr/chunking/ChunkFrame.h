#pragma once
// The encoder frame in samples: the unit long audio is planned and merged in.

#include <cstdint>

#include "Vocalith/recognition/asr/chunking/ChunkProcessor.h"

namespace vocalith::chunking {

inline constexpr std::int64_t frame = ChunkProcessor::frameSamples;

}  // namespace vocalith::chunking
