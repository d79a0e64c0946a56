#pragma once
// Centroid-linkage hierarchical clustering of vector data, behind a plain C entry so that no
// exception crosses it. Output is the SciPy-style linkage matrix, one row of four Doubles per
// merge in the order the merges happen: smaller id, larger id, centroid distance, size.
// Points are ids 0..n-1; merge k creates id n + k.

#include <cstdint>

extern "C" {

// Status: 0 success (or n = 0 / n = 1, nothing written); 1 null pointer or dim = 0;
// 2 n or dim at least 2^31; 3 capacity below 4 * (n - 1); 4 out of memory;
// 5 a NaN distance or another standard error; 255 any other failure.
__attribute__((visibility("default"))) uint32_t fastcluster_compute_centroid_linkage(
    const double* points, uint64_t n, uint64_t dim, double* out, uint64_t capacity) noexcept;

}

namespace vocalith::centroid_linkage {

// How the merges are found; every way gives the same linkage, to the bit.
enum class Method {
    automatic,   // pruned where it applies (finite data) and pays: its set-up small beside the
                 // exhaustive search, and the first searches of a few slots skipping at least half
                 // the distances; else exhaustive, its scans screened in single precision on
                 // finite rows of 32 values or more at a scale single precision holds
    exhaustive,  // the generic algorithm computing every distance it consults
    pruned,      // the same, skipping distances that a lower bound shows cannot matter (finite data)
};

// fastcluster_compute_centroid_linkage with the method chosen; same statuses. `pruned` on data
// with a non-finite or huge coordinate runs exhaustive. Where `distances` is given, it receives
// how many point-to-point distances the search computed (a cost that does not depend on timing).
uint32_t compute(const double* points, uint64_t n, uint64_t dim, double* out, uint64_t capacity,
                 Method method, uint64_t* distances = nullptr) noexcept;

}  // namespace vocalith::centroid_linkage
