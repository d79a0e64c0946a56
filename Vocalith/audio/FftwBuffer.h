#pragma once
// Buffers for FFTW, from fftwf_malloc: aligned as the plans a front end makes expect, freed with
// fftwf_free. Only for code that links FFTW itself.

#include <fftw3.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace vocalith {

struct FftwFree {
    void operator()(void* p) const noexcept { fftwf_free(p); }
};

template <class T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

// `count` values (at least one); throws std::bad_alloc when there is no memory for them.
template <class T>
FftwBuffer<T> fftwBuffer(std::size_t count) {
    void* p = fftwf_malloc(std::max<std::size_t>(count, 1) * sizeof(T));
    if (!p) throw std::bad_alloc();
    return FftwBuffer<T>(static_cast<T*>(p));
}

}  // namespace vocalith
