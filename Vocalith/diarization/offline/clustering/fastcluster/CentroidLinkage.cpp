#include "Vocalith/diarization/offline/clustering/fastcluster/CentroidLinkage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include <Eigen/Dense>

// The generic agglomerative algorithm (nearest-neighbour candidates in a priority queue) for
// centroid linkage on vector data. Each active cluster x keeps a candidate neighbour among the
// active clusters after it and a lower bound `mindist[x]` of its distance to all of them. The
// queue's minimum is a true closest pair as soon as its bound equals the candidate's actual
// distance; otherwise the candidate is recomputed. A merge keeps the merged cluster in the slot
// of the later of the two, so candidates always point forward. Distances stay squared until the
// rows are written.
//
// The scans are bound by the latency of each distance's additions, not by arithmetic: they
// compute four distances side by side (each the same sums in the same order as alone) into a
// buffer, and then take them in slot order.

namespace {

struct NanDistance {};

// Distances computed on this thread (single-precision screens included), for the bench's figure
// of distances per merge.
thread_local std::uint64_t distanceCount = 0;

// NaN when a coordinate is NaN; callers check.
double squaredDistanceOrNaN(const double* x, const double* y, std::size_t dim) {
    ++distanceCount;
    // Four independent sums keep the loop vectorised; the order depends only on the index, so
    // d(x, y) and d(y, x) are bit-identical, which the exact bound check below relies on.
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t i = 0;
    for (; i + 4 <= dim; i += 4) {
        double d0 = x[i] - y[i], d1 = x[i + 1] - y[i + 1], d2 = x[i + 2] - y[i + 2], d3 = x[i + 3] - y[i + 3];
        s0 += d0 * d0;
        s1 += d1 * d1;
        s2 += d2 * d2;
        s3 += d3 * d3;
    }
    for (; i < dim; ++i) {
        double d = x[i] - y[i];
        s0 += d * d;
    }
    return (s0 + s1) + (s2 + s3);
}

double squaredDistance(const double* x, const double* y, std::size_t dim) {
    const double s = squaredDistanceOrNaN(x, y, dim);
    if (std::isnan(s)) throw NanDistance{};
    return s;
}

// squaredDistanceOrNaN from x to four points at once, to the bit: lanes s0..s3 of each distance
// are the same sums in the same order, four distances in flight instead of one. Built twice,
// for AVX2 (without fused multiply-add, which would round differently) and for any x86-64, and
// chosen at run time (by a plain test, not an ifunc: the sanitizers' start-up cannot take one).
// The single-precision form (eight lanes, half the bytes per row) screens candidates for a
// decision that double precision then confirms; its rounding only has to stay within a bound, so
// it may fuse.
using Quad = double __attribute__((vector_size(32)));
using Octet = float __attribute__((vector_size(32)));
template <class T>
using LanesOf = std::conditional_t<std::is_same_v<T, double>, Quad, Octet>;

template <int M, class T>
inline __attribute__((always_inline)) void distances(const T* x, const T* const* y, std::size_t dim, T* out) {
    using Lanes = LanesOf<T>;
    constexpr std::size_t width = sizeof(Lanes) / sizeof(T);
    Lanes sum[M] = {};
    std::size_t i = 0;
    for (; i + width <= dim; i += width) {
        Lanes xi;
        std::memcpy(&xi, x + i, sizeof xi);
        for (int j = 0; j < M; ++j) {
            Lanes yi;
            std::memcpy(&yi, y[j] + i, sizeof yi);
            const Lanes d = xi - yi;
            sum[j] += d * d;
        }
    }
    // The rest into lane 0, then pairwise: (s0 + s1) + (s2 + s3) for four lanes. Each sum is
    // copied out whole in an unrolled loop, so the sums stay in registers: a lane indexed in place
    // kept them in memory, cleared by a block store at every call.
    const std::size_t rest = i;
#pragma GCC unroll 8
    for (int j = 0; j < M; ++j) {
        T v[width];
        std::memcpy(v, &sum[j], sizeof v);
        for (i = rest; i < dim; ++i) {
            const T d = x[i] - y[j][i];
            v[0] += d * d;
        }
        for (std::size_t w = width / 2; w >= 1; w /= 2)
            for (std::size_t l = 0; l < w; ++l) v[l] = v[2 * l] + v[2 * l + 1];
        out[j] = v[0];
    }
}
#if defined(__x86_64__)
__attribute__((target("avx2"))) void distances4Avx2(const double* x, const double* const* y, std::size_t dim,
                                                    double* out) {
    distances<4>(x, y, dim, out);
}
__attribute__((target("avx2,fma"))) void distances4Avx2(const float* x, const float* const* y, std::size_t dim,
                                                        float* out) {
    distances<4>(x, y, dim, out);
}
__attribute__((target("avx2"))) void distances8Avx2(const double* x, const double* const* y, std::size_t dim,
                                                    double* out) {
    distances<8>(x, y, dim, out);
}
__attribute__((target("avx2,fma"))) void distances8Avx2(const float* x, const float* const* y, std::size_t dim,
                                                        float* out) {
    distances<8>(x, y, dim, out);
}
#endif
template <class T>
void squaredDistances4(const T* x, const T* const* y, std::size_t dim, T* out) {
    distanceCount += 4;
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2") && (std::is_same_v<T, double> || __builtin_cpu_supports("fma"));
    if (avx2) return distances4Avx2(x, y, dim, out);
#endif
    distances<4>(x, y, dim, out);
}
// Eight at once: twice the sums in flight where the additions' latency bounds a scan.
template <class T>
void squaredDistances8(const T* x, const T* const* y, std::size_t dim, T* out) {
    distanceCount += 8;
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2") && (std::is_same_v<T, double> || __builtin_cpu_supports("fma"));
    if (avx2) return distances8Avx2(x, y, dim, out);
#endif
    distances<8>(x, y, dim, out);
}

// Binary min-heap over cluster slots, keyed by an outside array that callers change and then
// announce through `update`.
class IndexedMinHeap {
public:
    IndexedMinHeap(const double* keys, std::size_t count) : keys_(keys), heap_(count), position_(count) {
        for (std::size_t i = 0; i < count; ++i) heap_[i] = position_[i] = i;
        for (std::size_t i = count / 2; i-- > 0;) siftDown(i);
    }
    std::size_t top() const { return heap_[0]; }
    void pop() {
        std::size_t last = heap_.back();
        heap_.pop_back();
        if (heap_.empty()) return;
        heap_[0] = last;
        position_[last] = 0;
        siftDown(0);
    }
    void update(std::size_t slot) {
        std::size_t p = position_[slot];
        siftUp(p);
        siftDown(position_[slot]);
    }

private:
    bool less(std::size_t a, std::size_t b) const { return keys_[heap_[a]] < keys_[heap_[b]]; }
    void swapAt(std::size_t a, std::size_t b) {
        std::swap(heap_[a], heap_[b]);
        position_[heap_[a]] = a;
        position_[heap_[b]] = b;
    }
    void siftUp(std::size_t p) {
        while (p > 0) {
            std::size_t parent = (p - 1) / 2;
            if (!less(p, parent)) break;
            swapAt(p, parent);
            p = parent;
        }
    }
    void siftDown(std::size_t p) {
        const std::size_t size = heap_.size();
        for (;;) {
            std::size_t smallest = p, l = 2 * p + 1, r = l + 1;
            if (l < size && less(l, smallest)) smallest = l;
            if (r < size && less(r, smallest)) smallest = r;
            if (smallest == p) return;
            swapAt(p, smallest);
            p = smallest;
        }
    }

    const double* keys_;
    std::vector<std::size_t> heap_;
    std::vector<std::size_t> position_;
};

// Active slots as a doubly linked list in slot order; n is the end marker.
struct ActiveSlots {
    explicit ActiveSlots(std::size_t n) : end(n), next(n), prev(n) {
        for (std::size_t i = 0; i < n; ++i) {
            next[i] = i + 1;
            prev[i] = i == 0 ? n : i - 1;
        }
    }
    void remove(std::size_t a) {
        if (prev[a] == end) first = next[a];
        else next[prev[a]] = next[a];
        prev[next[a]] = prev[a];
    }
    std::size_t end, first = 0;
    std::vector<std::size_t> next, prev;
};

// The queue's closest pair (a, its candidate) once the candidate's bound is its true distance,
// finding stale candidates anew; the pair leaves the queue.
template <class NeighbourOf, class Distance, class FindNeighbour>
std::pair<std::size_t, std::size_t> closestPair(IndexedMinHeap& queue, NeighbourOf&& neighbourOf,
                                                const std::vector<double>& mindist, Distance&& distance,
                                                FindNeighbour&& findNeighbour) {
    std::size_t a = queue.top();
    while (mindist[a] != distance(a, neighbourOf(a))) {
        findNeighbour(a);
        queue.update(a);
        a = queue.top();
    }
    queue.pop();
    return {a, neighbourOf(a)};
}

// Finite coordinates no larger than this keep every squared distance finite.
constexpr double kLargestPrunedCoordinate = 1e100;

bool prunable(const double* points, std::size_t n, std::size_t dim) {
    for (std::size_t i = 0; i < n * dim; ++i)
        if (!(std::fabs(points[i]) <= kLargestPrunedCoordinate)) return false;
    return true;
}

// The largest squared norm of a point. Centroids stay in the convex hull of the points, so it
// bounds the scale of every squared distance.
double largestSquaredNorm(const double* points, std::size_t n, std::size_t dim) {
    double largest = 0;
    for (std::size_t x = 0; x < n; ++x) {
        double s = 0;
        for (std::size_t i = 0; i < dim; ++i) s += points[x * dim + i] * points[x * dim + i];
        largest = std::max(largest, s);
    }
    return largest;
}

// Single precision holds squared distances at this scale without overflow or loss to subnormals.
bool screensInSingle(double largest) { return largest >= 1e-10 && largest <= 1e30; }

// How far a single-precision screen value S may lie from the double-precision distance D it
// stands for: |S - D| <= relative * D + absolute. Rows rounded to single precision move each
// coordinate by at most u |x| (u = 2^-24), so each difference by at most 2u (|x| + |y|) and the
// vector of differences by E <= 4u sqrt(largest) (centroids lie in the points' hull); squaring
// and summing adds 2 sqrt(D) E + E^2 <= 4 sqrt(largest) E + E^2, and the sums' own rounding a
// relative error of a few u per term on a lane's path, in single and in double precision. Both
// parts are doubled.
struct ScreenBound {
    double relative = 0, absolute = 0;

    static ScreenBound ofSingle(std::size_t dim, double largest) {
        const double u = std::ldexp(1.0, -24), unit = std::ldexp(1.0, -53);
        const double path = 2.0 * (static_cast<double>(dim) / 8 + 8) + 8;  // roundings on a lane's path, single
        const double singleSum = path * u / (1 - path * u);
        const double doubleSum = (2.0 * static_cast<double>(dim) + 8) * unit / (1 - (2.0 * static_cast<double>(dim) + 8) * unit);
        // Subnormal single values are rounded to an absolute 2^-150, not a relative u.
        const double e = 4 * u * (1 + u) * std::sqrt(largest) + std::sqrt(static_cast<double>(dim)) * std::ldexp(1.0, -147);
        const double spread = (1 + singleSum) * (4 * std::sqrt(largest) * e + e * e) + static_cast<double>(dim) * std::ldexp(1.0, -140);
        return {2 * (singleSum + doubleSum), 2 * spread};
    }
    // The largest screen value whose distance may be at most t.
    double reach(double t) const { return t * (1 + relative) + absolute; }
    // Bounds of the distance behind screen value s.
    double ceiling(double s) const { return (s + absolute) / (1 - relative); }
    double floor(double s) const { return (s - absolute) / (1 + relative); }
};

// One row of the linkage: smaller id, larger id, squared distance (rooted at the end), size.
void writeMerge(double* row, std::size_t idA, std::size_t idB, double delta, double size) {
    row[0] = static_cast<double>(std::min(idA, idB));
    row[1] = static_cast<double>(std::max(idA, idB));
    row[2] = delta;
    row[3] = size;
}

// Rows of fewer values leave a single-precision screen little to save.
constexpr std::size_t kScreenedWidth = 32;

// With a screen bound, each scan computes its distances first in single precision, from copies
// of the centroids rounded to floats: half the bytes of a double row, and the scans that pass
// over every active slot at each merge are bound by reading the rows. A distance is computed in
// double precision only where its screen value may stand for one that decides something, so the
// neighbours, their distances, the queue and the merges are those of the plain search; `others`
// may hold lower values (a few more searches). For finite data at a scale single precision holds.
void exhaustiveLinkage(const double* points, std::size_t n, std::size_t dim, double* out,
                       const ScreenBound* screenBound = nullptr) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    std::vector<const double*> centroid(n);
    for (std::size_t i = 0; i < n; ++i) centroid[i] = points + i * dim;
    std::vector<double> merged((n - 1) * dim);  // the centroids of the clusters made by merges
    std::vector<double> size(n, 1.0);
    std::vector<std::size_t> id(n);
    for (std::size_t i = 0; i < n; ++i) id[i] = i;
    // Active slots as a doubly linked list; n is the end marker. Slot n - 1 is never merged away
    // (a merge removes the earlier slot), so every other active slot has a successor.
    ActiveSlots active(n);
    const auto& next = active.next;
    const std::size_t& first = active.first;

    const bool screened = screenBound != nullptr;
    std::vector<float> single(screened ? n * dim : 0);
    auto singleRow = [&](std::size_t x) { return single.data() + x * dim; };
    auto toSingle = [&](std::size_t x) {
        float* row = singleRow(x);
        for (std::size_t i = 0; i < dim; ++i) row[i] = static_cast<float>(centroid[x][i]);
    };
    if (screened)
        for (std::size_t x = 0; x < n; ++x) toSingle(x);

    // d[j], the distance from the centroid of `from` to that of ys[j].
    auto exact = [&](std::size_t from, const std::vector<std::size_t>& ys, std::vector<double>& d) {
        d.resize(ys.size());
        const double* rows[8];
        std::size_t j = 0;
        for (; j + 8 <= ys.size(); j += 8) {
            for (int q = 0; q < 8; ++q) rows[q] = centroid[ys[j + q]];
            squaredDistances8(centroid[from], rows, dim, d.data() + j);
        }
        for (; j + 4 <= ys.size(); j += 4) {
            for (int q = 0; q < 4; ++q) rows[q] = centroid[ys[j + q]];
            squaredDistances4(centroid[from], rows, dim, d.data() + j);
        }
        for (; j < ys.size(); ++j) d[j] = squaredDistanceOrNaN(centroid[from], centroid[ys[j]], dim);
    };
    // The same in single precision.
    auto screenAll = [&](std::size_t from, const std::vector<std::size_t>& ys, std::vector<float>& d) {
        d.resize(ys.size() + 3);  // room for the last group of four
        const float* rows[8];
        std::size_t j = 0;
        for (; j + 8 <= ys.size(); j += 8) {
            for (int q = 0; q < 8; ++q) rows[q] = singleRow(ys[j + q]);
            squaredDistances8(singleRow(from), rows, dim, d.data() + j);
        }
        for (; j < ys.size(); j += 4) {
            for (std::size_t q = 0; q < 4; ++q) rows[q] = singleRow(ys[std::min(j + q, ys.size() - 1)]);
            squaredDistances4(singleRow(from), rows, dim, d.data() + j);
        }
    };
    // Every active slot from `begin` on but `from`, in slot order, with its distance from `from`
    // (its screen value, screened).
    std::vector<std::size_t> slots, close;
    std::vector<double> distances, closeDistances;
    std::vector<float> screens;
    slots.reserve(n);
    auto scan = [&](std::size_t from, std::size_t begin) {
        slots.clear();
        for (std::size_t y = begin; y < n; y = next[y])
            if (y != from) slots.push_back(y);
        if (screened) screenAll(from, slots, screens);
        else exact(from, slots, distances);
    };
    auto checked = [](double d) {
        if (std::isnan(d)) throw NanDistance{};
        return d;
    };

    std::vector<std::size_t> neighbour(n - 1);
    std::vector<double> mindist(n - 1);
    // A lower bound of x's distances to every active slot after it but its candidate. When the
    // candidate moves, its new distance below this bound keeps it the nearest without a search:
    // a cluster that grows by taking points in one by one stays the nearest of many slots.
    // Only searches are saved: every bound in the queue takes the values it would take without.
    std::vector<double> others(n - 1, infinity);
    // The candidate of x among the scanned slots from index `begin` on (those after x), in slot
    // order, ties to the earliest. Screened, only the slots whose screen value may stand for the
    // lowest distance are computed exactly.
    auto takeNeighbour = [&](std::size_t x, std::size_t begin) {
        double best = infinity, rest = infinity;
        std::size_t bestSlot = next[x];
        auto see = [&](std::size_t y, double d) {
            if (checked(d) < best) {
                rest = std::min(rest, best);
                best = d;
                bestSlot = y;
            } else {
                rest = std::min(rest, d);
            }
        };
        if (screened) {
            const float lowest = *std::min_element(screens.begin() + static_cast<std::ptrdiff_t>(begin),
                                                   screens.begin() + static_cast<std::ptrdiff_t>(slots.size()));
            const double limit = screenBound->reach(screenBound->ceiling(lowest));
            close.clear();
            float passed = std::numeric_limits<float>::infinity();
            for (std::size_t j = begin; j < slots.size(); ++j)
                if (screens[j] <= limit) close.push_back(slots[j]);
                else passed = std::min(passed, screens[j]);
            rest = screenBound->floor(passed);
            exact(x, close, closeDistances);
            for (std::size_t i = 0; i < close.size(); ++i) see(close[i], closeDistances[i]);
        } else {
            for (std::size_t j = begin; j < slots.size(); ++j) see(slots[j], distances[j]);
        }
        neighbour[x] = bestSlot;
        mindist[x] = best;
        others[x] = rest;
    };
    auto findNeighbour = [&](std::size_t x) {
        scan(x, next[x]);
        takeNeighbour(x, 0);
    };
    // A stale candidate that is still nearer than every other slot after x is what the search
    // would find again: its distance is the new bound, and the search is skipped.
    auto renewNeighbour = [&](std::size_t x) {
        const double d = squaredDistance(centroid[x], centroid[neighbour[x]], dim);
        if (d < others[x]) mindist[x] = d;
        else findNeighbour(x);
    };
    // First candidates, eight slots at a time so that each later point is read once for all
    // eight; each slot still meets the points after it in order, ties to the earliest.
    constexpr std::size_t kBlock = 8;
    std::vector<float> blockScreens;
    std::size_t x0 = 0;
    for (; x0 + kBlock < n; x0 += kBlock) {
        double best[kBlock], rest[kBlock];
        std::fill(std::begin(best), std::end(best), infinity);
        std::fill(std::begin(rest), std::end(rest), infinity);
        std::size_t bestSlot[kBlock];
        auto see = [&](std::size_t j, double d, std::size_t y) {
            if (d < best[j]) {
                rest[j] = std::min(rest[j], best[j]);
                best[j] = d;
                bestSlot[j] = y;
            } else {
                rest[j] = std::min(rest[j], d);
            }
        };
        for (std::size_t j = 0; j < kBlock; ++j) {
            bestSlot[j] = x0 + j + 1;
            for (std::size_t y = x0 + j + 1; y < x0 + kBlock; ++y)
                see(j, squaredDistance(centroid[x0 + j], centroid[y], dim), y);
        }
        const std::size_t later = x0 + kBlock;
        if (screened) {
            // Screen values of the eight against every later slot, then for each the exact
            // distances that may reach its nearest.
            const float* xs[kBlock];
            for (std::size_t j = 0; j < kBlock; ++j) xs[j] = singleRow(x0 + j);
            const std::size_t m = n - later;
            blockScreens.resize(kBlock * m);
            for (std::size_t t = 0; t < m; ++t) {
                float d[kBlock];
                squaredDistances8(singleRow(later + t), xs, dim, d);
                for (std::size_t j = 0; j < kBlock; ++j) blockScreens[j * m + t] = d[j];
            }
            for (std::size_t j = 0; j < kBlock; ++j) {
                const float* row = blockScreens.data() + j * m;
                const double lowest = *std::min_element(row, row + m);
                const double limit =
                    std::min(screenBound->reach(best[j]), screenBound->reach(screenBound->ceiling(lowest)));
                close.clear();
                float passed = std::numeric_limits<float>::infinity();
                for (std::size_t t = 0; t < m; ++t)
                    if (row[t] <= limit) close.push_back(later + t);
                    else passed = std::min(passed, row[t]);
                rest[j] = std::min(rest[j], screenBound->floor(passed));
                exact(x0 + j, close, closeDistances);
                for (std::size_t i = 0; i < close.size(); ++i) see(j, checked(closeDistances[i]), close[i]);
            }
        } else {
            const double* xs[kBlock];
            for (std::size_t j = 0; j < kBlock; ++j) xs[j] = centroid[x0 + j];
            for (std::size_t y = later; y < n; ++y) {
                double d[kBlock];
                squaredDistances8(centroid[y], xs, dim, d);
                for (std::size_t j = 0; j < kBlock; ++j) see(j, checked(d[j]), y);
            }
        }
        for (std::size_t j = 0; j < kBlock; ++j) {
            neighbour[x0 + j] = bestSlot[j];
            mindist[x0 + j] = best[j];
            others[x0 + j] = rest[j];
        }
    }
    for (std::size_t x = x0; x + 1 < n; ++x) findNeighbour(x);
    IndexedMinHeap queue(mindist.data(), n - 1);

    for (std::size_t k = 0; k + 1 < n; ++k) {
        const auto [a, b] = closestPair(
            queue, [&](std::size_t x) { return neighbour[x]; }, mindist,
            [&](std::size_t x, std::size_t y) { return squaredDistance(centroid[x], centroid[y], dim); },
            renewNeighbour);
        const double delta = mindist[a];
        writeMerge(out + 4 * k, id[a], id[b], delta, size[a] + size[b]);

        double* c = merged.data() + k * dim;
        const double wa = size[a], wb = size[b], total = wa + wb;
        for (std::size_t i = 0; i < dim; ++i) c[i] = (wa * centroid[a][i] + wb * centroid[b][i]) / total;
        centroid[b] = c;
        size[b] = total;
        id[b] = n + k;
        if (screened) toSingle(b);

        active.remove(a);

        // The merged cluster against every active slot, then, in slot order: a slot before b
        // whose candidate was the removed slot now points at the merged cluster (its bound stays
        // a lower bound), and any slot now closer to b takes b; b takes its nearest after it. A
        // slot whose candidate was not one of the two parts keeps in `others` the distance to b
        // or, where b is taken, the former candidate's bound. Screened, a slot whose screen value
        // shows b farther than its bound keeps the screen's floor in `others`, and the exact
        // distances of the others alone meet b, still in slot order.
        scan(b, first);
        auto meet = [&, into = b](std::size_t x, double d, bool fromParts) {
            if (checked(d) < mindist[x]) {
                if (!fromParts) others[x] = std::min(others[x], mindist[x]);
                neighbour[x] = into;
                mindist[x] = d;
                queue.update(x);
            } else if (!fromParts) {
                others[x] = std::min(others[x], d);
            }
        };
        std::size_t j = 0;  // then the index of the first scanned slot after b
        if (screened) {
            close.clear();
            for (; j < slots.size() && slots[j] < b; ++j) {
                const std::size_t x = slots[j];
                const bool fromParts = neighbour[x] == a || neighbour[x] == b;
                if (neighbour[x] == a) neighbour[x] = b;
                if (screens[j] <= screenBound->reach(mindist[x])) close.push_back(x);
                else if (!fromParts) others[x] = std::min(others[x], screenBound->floor(screens[j]));
            }
            exact(b, close, closeDistances);
            // A slot whose candidate was one of the parts points at b by now, and only such a slot.
            for (std::size_t i = 0; i < close.size(); ++i) meet(close[i], closeDistances[i], neighbour[close[i]] == b);
        } else {
            for (; j < slots.size() && slots[j] < b; ++j) {
                const std::size_t x = slots[j];
                const bool fromParts = neighbour[x] == a || neighbour[x] == b;
                if (neighbour[x] == a) neighbour[x] = b;
                meet(x, distances[j], fromParts);
            }
        }
        if (b + 1 < n) {
            takeNeighbour(b, j);
            queue.update(b);
        }
    }
    for (std::size_t k = 0; k + 1 < n; ++k) out[4 * k + 2] = std::sqrt(out[4 * k + 2]);
}

// The same algorithm with the same decisions, consulting fewer exact distances. Each cluster has
// a sketch: its centroid's coordinates along the first principal directions of the data, and the
// norm of what is left. The squared distance between two sketches is a lower bound of the squared
// distance between the centroids (the parts along the directions and across them are orthogonal),
// and costs kSketch values instead of `dim`. An exact distance is computed only where the bound
// does not exceed the value it would be compared with, by more than a margin that covers the
// rounding of both; every comparison the exhaustive algorithm makes therefore comes out the same.
// Used on finite data only, where no distance is NaN or infinite.
constexpr std::size_t kSketch = 16;
constexpr std::size_t kSampleRows = 2048;

class Sketches {
public:
    Sketches(const double* points, std::size_t n, std::size_t dim) : dim_(dim), values_(n * kSketch, 0.0), residual_(dim) {
        const std::size_t step = std::max<std::size_t>(1, n / kSampleRows);
        const auto rows = static_cast<Eigen::Index>((n + step - 1) / step);
        Eigen::MatrixXd sample(rows, static_cast<Eigen::Index>(dim));
        for (Eigen::Index r = 0; r < rows; ++r)
            for (std::size_t i = 0; i < dim; ++i) sample(r, static_cast<Eigen::Index>(i)) = points[static_cast<std::size_t>(r) * step * dim + i];
        sample.rowwise() -= sample.colwise().mean();
        const Eigen::MatrixXd covariance = sample.transpose() * sample;
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(covariance);
        directions_ = std::min(kSketch - 1, dim);
        basis_.resize(directions_ * dim);
        // Eigenvalues ascend: the last columns are the principal directions.
        for (std::size_t j = 0; j < directions_; ++j)
            for (std::size_t i = 0; i < dim; ++i)
                basis_[j * dim + i] =
                    solver.eigenvectors()(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(dim - 1 - j));
        for (std::size_t x = 0; x < n; ++x) update(x, points + x * dim);
    }
    void update(std::size_t slot, const double* c) {
        double* s = values_.data() + slot * kSketch;
        std::copy(c, c + dim_, residual_.begin());
        for (std::size_t j = 0; j < directions_; ++j) {
            const double* q = basis_.data() + j * dim_;
            double p = 0;
            for (std::size_t i = 0; i < dim_; ++i) p += q[i] * c[i];
            s[j] = p;
            for (std::size_t i = 0; i < dim_; ++i) residual_[i] -= p * q[i];
        }
        double r = 0;
        for (double v : residual_) r += v * v;
        s[kSketch - 1] = std::sqrt(r);
    }
    double bound(std::size_t x, std::size_t y) const {
        const double* u = values_.data() + x * kSketch;
        const double* v = values_.data() + y * kSketch;
        double sum = 0;
        for (std::size_t j = 0; j < kSketch; ++j) {
            const double d = u[j] - v[j];
            sum += d * d;
        }
        return sum;
    }

private:
    std::size_t dim_, directions_ = 0;
    std::vector<double> basis_;  // directions_ rows of dim_
    std::vector<double> values_;
    std::vector<double> residual_;
};

// The slots in a few groups, each held in a ball (a centre and a radius) that contains the
// centroids of its active slots, so that one distance to the centre bounds the distances to all of
// them. With speakers, a group holds one voice's embeddings: the other voices' groups are passed
// over whole where the sketches would have to be read slot by slot. The centres come from a few
// rounds of k-means on a sample; a merged centroid stays in the slot's group and grows its ball
// when it falls outside.
constexpr std::size_t kGroups = 16;
constexpr int kGroupRounds = 6;

class Groups {
public:
    Groups(const double* rows, std::size_t n, std::size_t dim) : dim_(dim), groupOf_(n) {
        const std::size_t count = std::max<std::size_t>(1, std::min(kGroups, n / 64));
        const std::size_t step = std::max<std::size_t>(1, n / kSampleRows);
        std::vector<const double*> sample;
        for (std::size_t x = 0; x < n; x += step) sample.push_back(rows + x * dim);
        // Farthest-first seeds from the first sample row: deterministic and spread over the voices.
        centres_.assign(sample[0], sample[0] + dim);
        std::vector<double> nearest(sample.size(), std::numeric_limits<double>::infinity());
        for (std::size_t g = 1; g < count; ++g) {
            const double* last = centres_.data() + (g - 1) * dim;
            std::size_t farthest = 0;
            for (std::size_t i = 0; i < sample.size(); ++i) {
                nearest[i] = std::min(nearest[i], squaredDistanceOrNaN(sample[i], last, dim));
                if (nearest[i] > nearest[farthest]) farthest = i;
            }
            centres_.insert(centres_.end(), sample[farthest], sample[farthest] + dim);
        }
        std::vector<std::size_t> label(sample.size());
        std::vector<double> sums(count * dim);
        std::vector<std::size_t> sizes(count);
        for (int round = 0; round < kGroupRounds; ++round) {
            std::fill(sums.begin(), sums.end(), 0.0);
            std::fill(sizes.begin(), sizes.end(), 0);
            for (std::size_t i = 0; i < sample.size(); ++i) {
                label[i] = nearestCentre(sample[i]);
                ++sizes[label[i]];
                for (std::size_t d = 0; d < dim; ++d) sums[label[i] * dim + d] += sample[i][d];
            }
            for (std::size_t g = 0; g < count; ++g)
                if (sizes[g] > 0)
                    for (std::size_t d = 0; d < dim; ++d)
                        centres_[g * dim + d] = sums[g * dim + d] / static_cast<double>(sizes[g]);
        }
        radius_.assign(count, 0.0);
        members_.resize(count);
        for (std::size_t x = 0; x < n; ++x) {
            groupOf_[x] = nearestCentre(rows + x * dim);
            members_[groupOf_[x]].push_back(x);
            cover(x, rows + x * dim);
        }
        position_.resize(n);
        slotAt_.resize(n);
        std::size_t at = 0;
        for (const auto& m : members_) {
            start_.push_back(at);
            for (std::size_t x : m) {
                slotAt_[at] = x;
                position_[x] = at++;
            }
        }
        start_.push_back(at);
    }

    std::size_t count() const { return members_.size(); }
    std::size_t group(std::size_t slot) const { return groupOf_[slot]; }
    // Slots laid out group by group, in slot order within each: a group's rows in one stretch.
    std::size_t position(std::size_t slot) const { return position_[slot]; }
    // Group g's stretch of positions before slot `slot`'s (removed slots' included), and the slot
    // at a position.
    std::pair<std::size_t, std::size_t> positionsBefore(std::size_t g, std::size_t slot) const {
        const auto from = slotAt_.begin() + static_cast<std::ptrdiff_t>(start_[g]);
        const auto to = slotAt_.begin() + static_cast<std::ptrdiff_t>(start_[g + 1]);
        return {start_[g], static_cast<std::size_t>(std::lower_bound(from, to, slot) - slotAt_.begin())};
    }
    std::size_t slotAt(std::size_t position) const { return slotAt_[position]; }
    // Active slots of group g, in slot order.
    const std::vector<std::size_t>& members(std::size_t g) const { return members_[g]; }
    // Every active slot's centroid is at least this far from `c` (squared), up to rounding.
    double bound(std::size_t g, const double* c) const {
        const double gap = std::sqrt(squaredDistanceOrNaN(c, centres_.data() + g * dim_, dim_)) - radius_[g];
        return gap > 0 ? gap * gap : 0.0;
    }
    void remove(std::size_t slot) {
        auto& m = members_[groupOf_[slot]];
        m.erase(std::lower_bound(m.begin(), m.end(), slot));
    }
    // The slot's new centroid stays inside its group's ball.
    void cover(std::size_t slot, const double* c) {
        const std::size_t g = groupOf_[slot];
        // A hair wider than the computed distance, against its rounding.
        const double r = std::sqrt(squaredDistanceOrNaN(c, centres_.data() + g * dim_, dim_)) * (1 + 1e-12);
        radius_[g] = std::max(radius_[g], r);
    }

private:
    std::size_t nearestCentre(const double* x) const {
        std::size_t best = 0;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::size_t g = 0; g * dim_ < centres_.size(); ++g) {
            const double d = squaredDistanceOrNaN(x, centres_.data() + g * dim_, dim_);
            if (d < bestDistance) {
                bestDistance = d;
                best = g;
            }
        }
        return best;
    }

    std::size_t dim_;
    std::vector<double> centres_;  // count rows of dim_
    std::vector<double> radius_;
    std::vector<std::vector<std::size_t>> members_;
    std::vector<std::size_t> groupOf_;
    std::vector<std::size_t> position_, slotAt_;
    std::vector<std::size_t> start_;  // each group's first position, and the end
};

// Lower bounds that held for every slot of a group from some merge on: the lowest of those since
// a given merge, for bounds passed to a whole group at once instead of slot by slot. Kept as the
// entries that no later entry undercuts, so that their bounds rise with their merges.
class BoundsSince {
public:
    void add(std::size_t merge, double bound) {
        while (!entries_.empty() && entries_.back().bound >= bound) entries_.pop_back();
        entries_.push_back({merge, bound});
    }
    double since(std::size_t merge) const {
        const auto it = std::lower_bound(entries_.begin(), entries_.end(), merge,
                                         [](const Entry& e, std::size_t m) { return e.merge < m; });
        return it == entries_.end() ? std::numeric_limits<double>::infinity() : it->bound;
    }

private:
    struct Entry {
        std::size_t merge;
        double bound;
    };
    std::vector<Entry> entries_;
};

// Whether a group's sketches still save work: where they let nearly every slot through (noise in
// many dimensions, which no few directions describe), reading them costs more than it saves. Every
// so often they are tried again, as the clusters change.
class SketchUse {
public:
    bool worthIt() { return tested_ < 4096 || 8 * kept_ <= 7 * tested_ || ++skipped_ % 32 == 0; }
    void record(std::size_t tested, std::size_t kept) {
        tested_ += tested;
        kept_ += kept;
        if (tested_ > (std::size_t{1} << 20)) {
            tested_ /= 2;
            kept_ /= 2;
        }
    }

private:
    std::size_t tested_ = 0, kept_ = 0, skipped_ = 0;
};

// Lower bounds of distances to clusters that keep growing, kept without reading rows. A merged
// centroid lies on the segment between its parts' centroids, wb / (wa + wb) of the segment from
// a's; each slot follows a path, the centroids it held since it last grew from its larger part,
// whose length so far bounds how far it moved from any earlier point on it. A distance seen from
// slot x to a path, less how far the path moved since, bounds x's distance to it now.
class PathBounds {
public:
    PathBounds(std::size_t n, double largest)
        : path_(n), length_(n, 0.0), seenPath_(n, kNone), seenAt_(n, 0.0), seen_(n, 0.0),
          scale_(std::sqrt(largest)) {
        for (std::size_t i = 0; i < n; ++i) path_[i] = i;
    }
    // a and b (at distance sqrt(delta)) merge into slot b: the path of the larger part goes on
    // there; no path is ever taken up again once left. b's own distances are forgotten.
    void merge(std::size_t a, std::size_t b, double wa, double wb, double delta) {
        const bool fromA = wa > wb;
        // The centroid's rounding moves it by a few ulps of the largest norm more.
        const double moved = (fromA ? wb : wa) / (wa + wb) * std::sqrt(delta) * (1 + 1e-10) +
                             64 * std::numeric_limits<double>::epsilon() * scale_;
        if (fromA) {
            path_[b] = path_[a];
            length_[b] = length_[a];
        }
        length_[b] += moved;
        seenPath_[b] = kNone;
    }
    // x's centroid is at least `distance` (not squared) from slot `to`'s.
    void see(std::size_t x, std::size_t to, double distance) {
        seenPath_[x] = path_[to];
        seenAt_[x] = length_[to];
        seen_[x] = distance;
    }
    // A lower bound of the squared distance from x to slot `to`, 0 when none is known. The slack
    // covers the rounding of the lengths' sums.
    double bound(std::size_t x, std::size_t to) const {
        if (seenPath_[x] != path_[to]) return 0;
        const double gap =
            seen_[x] - (length_[to] - seenAt_[x]) - 1e-9 * (length_[to] + seen_[x] + scale_);
        return gap > 0 ? gap * gap : 0;
    }

private:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> path_;
    std::vector<double> length_;
    std::vector<std::size_t> seenPath_;
    std::vector<double> seenAt_, seen_;
    double scale_;
};

// Lower bounds of squared distances to the centroids that merges make, kept without reading rows.
// When a and b merge into b, x's squared distance to the new centroid is
// (wa d(x, a)^2 + wb d(x, b)^2) / (wa + wb) - wa wb d(a, b)^2 / (wa + wb)^2, so bounds of its
// distances to the parts bound it. Each slot keeps the last bound it learnt, of one slot's centroid
// as it was then; the slack covers the rounding of the formula, of the merged centroid and of the
// distances, with room (distances are at most 4 * largest).
class MergeBounds {
public:
    MergeBounds(std::size_t n, std::size_t dim, double largest)
        : slot_(n, kNone), version_(n, 0), seenVersion_(n, 0), seen_(n, 0.0),
          slack_(64.0 * static_cast<double>(dim + 64) * std::numeric_limits<double>::epsilon() * largest) {}
    // a and b (at squared distance delta, weights wa and wb) merge into b; b's own bounds are
    // forgotten, as its centroid moved.
    void merge(std::size_t a, std::size_t b, double wa, double wb, double delta) {
        slot_[b] = kNone;
        a_ = a;
        b_ = b;
        aVersion_ = version_[a];
        bVersion_ = version_[b]++;
        wa_ = wa;
        wb_ = wb;
        delta_ = delta;
    }
    // A bound of x's squared distance to the last merge's centroid, given bounds of its distances
    // to the parts for where it learnt none.
    double bound(std::size_t x, double toA, double toB) const {
        if (slot_[x] == a_ && seenVersion_[x] == aVersion_) toA = std::max(toA, seen_[x]);
        if (slot_[x] == b_ && seenVersion_[x] == bVersion_) toB = std::max(toB, seen_[x]);
        const double total = wa_ + wb_;
        return std::max(0.0, (wa_ * toA + wb_ * toB) / total - wa_ * wb_ * delta_ / (total * total) - slack_);
    }
    // x's squared distance to slot `to`'s centroid as it is now is at least `bound`.
    void see(std::size_t x, std::size_t to, double bound) {
        slot_[x] = to;
        seenVersion_[x] = version_[to];
        seen_[x] = bound;
    }

private:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> slot_, version_, seenVersion_;
    std::vector<double> seen_;
    double slack_;
    std::size_t a_ = 0, b_ = 0, aVersion_ = 0, bVersion_ = 0;
    double wa_ = 0, wb_ = 0, delta_ = 0;
};

// Where the bounds let nearly every distance through (points without structure, such as noise
// in many dimensions), the pruned search's bookkeeping costs more than the distances it skips.
// Asked to choose, it first looks for the neighbours of a few slots spread over the data and
// goes on only where they skip at least this share of the distances they could consult; else it
// leaves the linkage to the exhaustive search and returns false.
constexpr std::size_t kProbeSlots = 32;
constexpr double kWorthwhileSkip = 0.5;

// Whether the pruned search's set-up could pay at all: its arithmetic (the covariance of a
// sample, its eigenvectors, the rounds that place the groups, a sketch per point) against an
// eighth of the exhaustive search's (every pair about three times over, as the first pass, the
// merges' passes and the renewed candidates read them).
bool setUpMayPay(std::size_t n, std::size_t dim) {
    const double rows = static_cast<double>(n), width = static_cast<double>(dim);
    const double sample = std::min(rows, static_cast<double>(kSampleRows));
    const double setUp = sample * width * width + 10 * width * width * width +
                         (kGroupRounds * sample + rows) * static_cast<double>(kGroups) * width +
                         rows * static_cast<double>(kSketch) * 2 * width;
    const double exhaustive = 1.5 * rows * rows * width;
    return 8 * setUp <= exhaustive;
}

bool prunedLinkage(const double* points, std::size_t n, std::size_t dim, double* out, bool choose) {
    // Each slot's centroid in a row of its own, a merged cluster's written over its slot's row:
    // scans in slot order then read memory in order.
    std::vector<double> rows(points, points + n * dim);
    auto centroid = [&](std::size_t x) { return rows.data() + x * dim; };
    std::vector<double> size(n, 1.0);
    std::vector<std::size_t> id(n);
    for (std::size_t i = 0; i < n; ++i) id[i] = i;
    Sketches sketches(points, n, dim);
    Groups groups(points, n, dim);
    // The margin is generous against the rounding of a distance and of a bound, which grows with
    // the dimension.
    const double largest = largestSquaredNorm(points, n, dim);
    const double margin =
        4096.0 * static_cast<double>(dim + kSketch) * std::numeric_limits<double>::epsilon() * 4 * largest;
    auto mayReach = [margin](double bound, double value) { return bound <= value + margin; };

    // The centroids in single precision, group by group, screen the candidates; a distance is
    // computed in double precision where its screen value may stand for a distance that matters
    // (`ScreenBound`). Where single precision could overflow or lose the scale, the screen is the
    // exact distance.
    const bool screenInSingle = screensInSingle(largest);
    const ScreenBound screenBound = screenInSingle ? ScreenBound::ofSingle(dim, largest) : ScreenBound{};
    std::vector<float> single(screenInSingle ? n * dim : 0);
    auto singleRow = [&](std::size_t x) { return single.data() + groups.position(x) * dim; };
    auto toSingle = [&](std::size_t x) {
        if (!screenInSingle) return;
        float* row = singleRow(x);
        for (std::size_t i = 0; i < dim; ++i) row[i] = static_cast<float>(centroid(x)[i]);
    };
    for (std::size_t x = 0; x < n; ++x) toSingle(x);
    PathBounds paths(n, largest);
    MergeBounds mergeBounds(n, dim, largest);

    std::vector<std::size_t> neighbour(n - 1);
    std::vector<double> mindist(n - 1);
    // A lower bound of the distances from x to every active slot after it but its candidate, up
    // to the margin: where a stale candidate's new distance stays below it, the candidate is still
    // the nearest, and the search for it can be skipped (in a voice's cloud of embeddings the
    // cluster that grows by taking them one by one stays their nearest while it moves).
    std::vector<double> others(n - 1);
    std::vector<std::size_t> othersSince(n - 1);  // the merge at which x's `others` was found
    std::vector<BoundsSince> groupBounds(groups.count());  // bounds given to whole groups
    std::size_t merges = 0;
    auto othersOf = [&](std::size_t x) {
        return std::min(others[x], groupBounds[groups.group(x)].since(othersSince[x]));
    };
    // mindist by position, group by group, for scans of a group's slots; removed slots (and the
    // last slot, which has no candidate) hold -infinity. Each span of positions has a value no
    // lower than any of its own, made exact again whenever a scan looks inside.
    constexpr std::size_t kSpan = 64;
    std::vector<double> nearest(n, -std::numeric_limits<double>::infinity());
    std::vector<double> spanTop((n + kSpan - 1) / kSpan, -std::numeric_limits<double>::infinity());
    auto setMindist = [&](std::size_t x, double d) {
        mindist[x] = d;
        const std::size_t p = groups.position(x);
        nearest[p] = d;
        spanTop[p / kSpan] = std::max(spanTop[p / kSpan], d);
    };
    // A removed slot's successor: the slot it was merged into. A candidate that was removed
    // stands for the cluster that took it in.
    std::vector<std::size_t> mergedInto(n, n);
    auto neighbourOf = [&](std::size_t x) {
        std::size_t y = neighbour[x];
        while (mergedInto[y] != n) y = mergedInto[y];
        return neighbour[x] = y;
    };
    struct Candidate {
        double bound;
        std::size_t slot;
    };
    std::vector<Candidate> candidates;
    std::vector<double> screened;
    candidates.reserve(n);
    screened.reserve(n);
    std::vector<Candidate> groupOrder;
    std::vector<std::size_t> visits;
    std::vector<SketchUse> sketchUse(groups.count());
    // Screen values from slot `from` to the candidates [begin, end), four at a time.
    auto screen = [&](std::size_t from, std::size_t begin, std::size_t end) {
        // Grown only: entries past the candidates are never read.
        if (screened.size() < candidates.size()) screened.resize(candidates.size());
        std::size_t j = begin;
        if (screenInSingle) {
            const float* ys[4];
            float d[4];
            for (; j + 4 <= end; j += 4) {
                for (int q = 0; q < 4; ++q) ys[q] = singleRow(candidates[j + q].slot);
                squaredDistances4(singleRow(from), ys, dim, d);
                for (int q = 0; q < 4; ++q) screened[j + q] = d[q];
            }
            for (; j < end; ++j) {
                for (int q = 0; q < 4; ++q) ys[q] = singleRow(candidates[j].slot);
                squaredDistances4(singleRow(from), ys, dim, d);
                screened[j] = d[0];
            }
            return;
        }
        const double* ys[4];
        for (; j + 4 <= end; j += 4) {
            for (int q = 0; q < 4; ++q) ys[q] = centroid(candidates[j + q].slot);
            squaredDistances4(centroid(from), ys, dim, screened.data() + j);
        }
        for (; j < end; ++j) screened[j] = squaredDistanceOrNaN(centroid(from), centroid(candidates[j].slot), dim);
    };
    auto exactOf = [&](std::size_t from, std::size_t j) {
        return screenInSingle ? squaredDistanceOrNaN(centroid(from), centroid(candidates[j].slot), dim) : screened[j];
    };
    std::size_t consulted = 0;  // screen values the neighbour searches computed
    // The nearest active slot after x, ties to the earliest: groups in the order of their bounds,
    // and in each the slots whose sketches' bounds reach the best distance found.
    auto findNeighbour = [&](std::size_t x) {
        const double* cx = centroid(x);
        groupOrder.clear();
        for (std::size_t g = 0; g < groups.count(); ++g)
            if (!groups.members(g).empty() && groups.members(g).back() > x)
                groupOrder.push_back({groups.bound(g, cx), g});
        std::sort(groupOrder.begin(), groupOrder.end(), [](const Candidate& l, const Candidate& r) {
            return l.bound < r.bound || (l.bound == r.bound && l.slot < r.slot);
        });
        double best = std::numeric_limits<double>::infinity();
        std::size_t bestSlot = n;
        double rest = std::numeric_limits<double>::infinity();  // bounds the slots passed over
        for (const auto& group : groupOrder) {
            if (!mayReach(group.bound, best)) {
                rest = std::min(rest, group.bound);  // the later groups' bounds are no lower
                break;
            }
            const auto& members = groups.members(group.slot);
            const auto after = std::upper_bound(members.begin(), members.end(), x);
            candidates.clear();
            if (sketchUse[group.slot].worthIt()) {
                for (auto y = after; y != members.end(); ++y) {
                    const double b = sketches.bound(x, *y);
                    if (mayReach(b, best)) candidates.push_back({b, *y});
                    else rest = std::min(rest, b);
                }
                sketchUse[group.slot].record(static_cast<std::size_t>(members.end() - after), candidates.size());
            } else {
                for (auto y = after; y != members.end(); ++y) candidates.push_back({0, *y});
            }
            if (candidates.empty()) continue;
            std::size_t begin = 0;
            if (bestSlot == n) {
                // Nothing to compare with yet: the slot with the lowest bound gives the first distance,
                // and only bounds that reach it can matter.
                const auto nearest = std::min_element(candidates.begin(), candidates.end(),
                                                      [](const Candidate& l, const Candidate& r) { return l.bound < r.bound; });
                std::swap(*nearest, candidates.front());
                best = squaredDistanceOrNaN(cx, centroid(candidates.front().slot), dim);
                ++consulted;
                bestSlot = candidates.front().slot;
                begin = 1;
            }
            const auto count = static_cast<std::size_t>(
                std::partition(candidates.begin() + static_cast<std::ptrdiff_t>(begin), candidates.end(),
                               [&](const Candidate& c) { return mayReach(c.bound, best); }) -
                candidates.begin());
            for (std::size_t j = count; j < candidates.size(); ++j) rest = std::min(rest, candidates[j].bound);
            if (count == begin) continue;
            consulted += count - begin;
            screen(x, begin, count);
            // A slot can win only if its screen value may reach the best distance, and only if it
            // may reach the lowest true distance among these, which is at most the lowest screen
            // value plus the error.
            const double lowest = *std::min_element(screened.begin() + static_cast<std::ptrdiff_t>(begin),
                                                    screened.begin() + static_cast<std::ptrdiff_t>(count));
            const double limit = std::min(screenBound.reach(best), screenBound.reach(screenBound.ceiling(lowest)));
            for (std::size_t j = begin; j < count; ++j) {
                if (!(screened[j] <= limit)) {
                    rest = std::min(rest, screenBound.floor(screened[j]));
                    continue;
                }
                const double d = exactOf(x, j);
                if (d < best || (d == best && candidates[j].slot < bestSlot)) {
                    rest = std::min(rest, best);
                    best = d;
                    bestSlot = candidates[j].slot;
                } else {
                    rest = std::min(rest, d);
                }
            }
        }
        neighbour[x] = bestSlot;
        setMindist(x, best);
        others[x] = rest;
        othersSince[x] = merges;
    };
    // A stale candidate: its new distance, and a search only where another slot may be as near.
    auto renewNeighbour = [&](std::size_t x) {
        const double d = squaredDistanceOrNaN(centroid(x), centroid(neighbourOf(x)), dim);
        if (mayReach(othersOf(x), d)) findNeighbour(x);
        else setMindist(x, d);
    };
    if (choose) {
        // The first searches of slots spread evenly; a slot's search depends only on the points,
        // so the pass below finds the same again.
        const std::size_t step = std::max<std::size_t>(1, (n - 1) / kProbeSlots);
        std::size_t couldConsult = 0;
        for (std::size_t x = step / 2; x + 1 < n; x += step) {
            findNeighbour(x);
            couldConsult += n - 1 - x;
        }
        if (static_cast<double>(consulted) > (1 - kWorthwhileSkip) * static_cast<double>(couldConsult)) return false;
    }
    // First candidates. With the single-precision screen, eight slots of a group at a time, first
    // against the later slots of their own group and then of any group that may hold a nearer
    // one, each row read once for all eight. The nearest is the one the search above finds (the
    // true nearest, ties to the earliest).
    constexpr std::size_t kBlock = 8;
    std::vector<float> blockScreens;
    auto firstNeighbours = [&](std::size_t own, std::size_t i0) {
        const auto& block = groups.members(own);
        const std::size_t count = std::min(kBlock, block.size() - i0);
        const float* xs[kBlock];
        double best[kBlock], rest[kBlock];
        std::size_t bestSlot[kBlock];
        for (std::size_t j = 0; j < kBlock; ++j) {
            xs[j] = singleRow(block[i0 + std::min(j, count - 1)]);
            best[j] = rest[j] = std::numeric_limits<double>::infinity();
            bestSlot[j] = n;
        }
        auto search = [&](std::size_t g) {
            const auto& members = groups.members(g);
            bool active[kBlock] = {};
            bool any = false;
            for (std::size_t j = 0; j < count; ++j) {
                const std::size_t x = block[i0 + j];
                if (members.empty() || members.back() <= x) continue;
                if (g != own) {
                    const double bound = groups.bound(g, centroid(x));
                    if (!mayReach(bound, best[j])) {
                        rest[j] = std::min(rest[j], bound);
                        continue;
                    }
                }
                active[j] = any = true;
            }
            if (!any) return;
            const auto first = static_cast<std::size_t>(
                std::upper_bound(members.begin(), members.end(), block[i0]) - members.begin());
            const std::size_t m = members.size();
            blockScreens.resize(kBlock * m);
            for (std::size_t t = first; t < m; ++t) {
                float d[kBlock];
                squaredDistances8(singleRow(members[t]), xs, dim, d);
                for (std::size_t j = 0; j < kBlock; ++j) blockScreens[j * m + t] = d[j];
            }
            for (std::size_t j = 0; j < count; ++j) {
                if (!active[j]) continue;
                const std::size_t x = block[i0 + j];
                const float* screens = blockScreens.data() + j * m;
                const auto begin = static_cast<std::size_t>(
                    std::upper_bound(members.begin() + static_cast<std::ptrdiff_t>(first), members.end(), x) -
                    members.begin());
                const double lowest = *std::min_element(screens + begin, screens + m);
                const double limit = std::min(screenBound.reach(best[j]), screenBound.reach(screenBound.ceiling(lowest)));
                double passed = std::numeric_limits<double>::infinity();
                for (std::size_t t = begin; t < m; ++t) {
                    if (!(screens[t] <= limit)) {
                        passed = std::min(passed, static_cast<double>(screens[t]));
                        continue;
                    }
                    const double d = squaredDistanceOrNaN(centroid(x), centroid(members[t]), dim);
                    if (d < best[j] || (d == best[j] && members[t] < bestSlot[j])) {
                        rest[j] = std::min(rest[j], best[j]);
                        best[j] = d;
                        bestSlot[j] = members[t];
                    } else {
                        rest[j] = std::min(rest[j], d);
                    }
                }
                rest[j] = std::min(rest[j], screenBound.floor(passed));
            }
        };
        search(own);
        for (std::size_t g = 0; g < groups.count(); ++g)
            if (g != own) search(g);
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t x = block[i0 + j];
            if (x + 1 == n) continue;
            neighbour[x] = bestSlot[j];
            setMindist(x, best[j]);
            others[x] = rest[j];
            othersSince[x] = merges;
        }
    };
    if (screenInSingle) {
        for (std::size_t g = 0; g < groups.count(); ++g)
            for (std::size_t i = 0; i < groups.members(g).size(); i += kBlock) firstNeighbours(g, i);
    } else {
        for (std::size_t x = 0; x + 1 < n; ++x) findNeighbour(x);
    }
    IndexedMinHeap queue(mindist.data(), n - 1);

    for (std::size_t k = 0; k + 1 < n; ++k) {
        merges = k;
        const auto [a, b] = closestPair(
            queue, neighbourOf, mindist,
            [&](std::size_t x, std::size_t y) { return squaredDistanceOrNaN(centroid(x), centroid(y), dim); },
            renewNeighbour);
        const double delta = mindist[a];
        writeMerge(out + 4 * k, id[a], id[b], delta, size[a] + size[b]);

        double* c = centroid(b);
        const double* ca = centroid(a);
        const double wa = size[a], wb = size[b], total = wa + wb;
        for (std::size_t i = 0; i < dim; ++i) c[i] = (wa * ca[i] + wb * c[i]) / total;
        size[b] = total;
        id[b] = n + k;
        paths.merge(a, b, wa, wb, delta);
        mergeBounds.merge(a, b, wa, wb, delta);
        sketches.update(b, c);
        groups.remove(a);
        groups.cover(b, c);
        toSingle(b);
        mergedInto[a] = b;
        nearest[groups.position(a)] = -std::numeric_limits<double>::infinity();

        // The distances that may lower a bound first (groups too far from the merged cluster for
        // any of their slots are passed over, and slots whose distance seen before keeps them
        // away), then the exhaustive algorithm's pass in slot order over them. A slot that does
        // not point at the merged cluster keeps in `others` the bound that passed it over; where
        // the group's bound passes most of its slots over, it is kept for the whole group, and
        // only the slots it may not pass over are visited.
        auto passOver = [&, to = b](std::size_t x, double bound) {
            if (neighbourOf(x) != to) others[x] = std::min(others[x], bound);
        };
        const double belowA = othersOf(a) - margin;  // a's distances to slots after it but b
        candidates.clear();
        for (std::size_t g = 0; g < groups.count(); ++g) {
            const auto& members = groups.members(g);
            if (members.empty() || members.front() >= b) continue;
            const double groupBound = groups.bound(g, c);
            const std::size_t before = candidates.size();
            const bool sketched = sketchUse[g].worthIt();
            std::size_t tested = 0;
            visits.clear();
            bool wholeGroup = false;
            if (groupBound > 0) {
                const auto [from, to] = groups.positionsBefore(g, b);
                for (std::size_t q = from; q < to;) {
                    const std::size_t span = q / kSpan, end = std::min(to, (span + 1) * kSpan);
                    if (mayReach(groupBound, spanTop[span])) {
                        double top = -std::numeric_limits<double>::infinity();
                        for (std::size_t p = span * kSpan; p < std::min(n, (span + 1) * kSpan); ++p)
                            top = std::max(top, nearest[p]);
                        spanTop[span] = top;
                        for (; q < end; ++q)
                            if (mayReach(groupBound, nearest[q])) visits.push_back(groups.slotAt(q));
                    }
                    q = end;
                }
                wholeGroup = 4 * visits.size() <= to - from;
            }
            if (wholeGroup) groupBounds[g].add(k, groupBound);
            else visits.assign(members.begin(), std::lower_bound(members.begin(), members.end(), b));
            for (const std::size_t x : visits) {
                if (!mayReach(groupBound, mindist[x])) {
                    passOver(x, groupBound);
                    continue;
                }
                // Before the merge, mindist bounded x's distances to both parts, and `others` those
                // to the parts that were not its candidate (a comes before x: at least a's nearest).
                std::size_t was = neighbour[x];
                while (was != a && mergedInto[was] != n) was = mergedInto[was];
                const double other = std::max(mindist[x], othersOf(x) - margin);
                const double mergeBound = mergeBounds.bound(x, a > x ? (was == a ? mindist[x] : other) : std::max(delta, belowA),
                                                            was == b ? mindist[x] : other);
                if (!mayReach(mergeBound, mindist[x])) {
                    passOver(x, mergeBound);
                    mergeBounds.see(x, b, mergeBound);
                    continue;
                }
                const double pathBound = paths.bound(x, b);
                if (!mayReach(pathBound, mindist[x])) {
                    passOver(x, pathBound);
                    continue;
                }
                if (sketched) {
                    ++tested;
                    const double sketchBound = sketches.bound(x, b);
                    if (!mayReach(sketchBound, mindist[x])) {
                        passOver(x, sketchBound);
                        continue;
                    }
                }
                candidates.push_back({0, x});
            }
            if (sketched) sketchUse[g].record(tested, candidates.size() - before);
        }
        // In slot order within each group: usually one group holds them all.
        auto bySlot = [](const Candidate& l, const Candidate& r) { return l.slot < r.slot; };
        if (!std::is_sorted(candidates.begin(), candidates.end(), bySlot))
            std::sort(candidates.begin(), candidates.end(), bySlot);
        screen(b, 0, candidates.size());
        for (std::size_t i = 0; i < candidates.size(); ++i)
        {
            const double floor = std::max(0.0, screenBound.floor(screened[i]));
            paths.see(candidates[i].slot, b, std::sqrt(floor));
            mergeBounds.see(candidates[i].slot, b, floor);
        }
        if (screenInSingle) {
            // Exact distances where the screen may fall below the bound, four at a time.
            std::size_t kept = 0;
            for (std::size_t i = 0; i < candidates.size(); ++i)
                if (screened[i] <= screenBound.reach(mindist[candidates[i].slot])) candidates[kept++] = candidates[i];
                else passOver(candidates[i].slot, screenBound.floor(screened[i]));
            candidates.resize(kept);
            const double* ys[4];
            std::size_t i = 0;
            for (; i + 4 <= kept; i += 4) {
                for (int q = 0; q < 4; ++q) ys[q] = centroid(candidates[i + q].slot);
                squaredDistances4(c, ys, dim, screened.data() + i);
            }
            for (; i < kept; ++i) screened[i] = squaredDistanceOrNaN(c, centroid(candidates[i].slot), dim);
        }
        for (std::size_t j = 0; j < candidates.size(); ++j) {
            const std::size_t x = candidates[j].slot;
            const double d = screened[j];
            if (d < mindist[x]) {
                passOver(x, mindist[x]);  // the former candidate joins the others
                neighbour[x] = b;
                setMindist(x, d);
                queue.update(x);
            } else {
                passOver(x, d);
            }
        }
        if (b + 1 < n) {
            findNeighbour(b);
            queue.update(b);
        }
    }
    for (std::size_t k = 0; k + 1 < n; ++k) out[4 * k + 2] = std::sqrt(out[4 * k + 2]);
    return true;
}

}  // namespace

namespace vocalith::centroid_linkage {

uint32_t compute(const double* points, uint64_t n, uint64_t dim, double* out, uint64_t capacity,
                 Method method, uint64_t* distances) noexcept {
    distanceCount = 0;
    const struct Report {
        uint64_t* to;
        ~Report() {
            if (to != nullptr) *to = distanceCount;
        }
    } report{distances};
    if (points == nullptr || out == nullptr) return 1;
    if (n == 0) return 0;
    if (dim == 0) return 1;
    constexpr uint64_t limit = uint64_t{1} << 31;
    if (n >= limit || dim >= limit) return 2;
    if (capacity < 4 * (n - 1)) return 3;
    if (n == 1) return 0;
    try {
        const auto count = static_cast<std::size_t>(n), width = static_cast<std::size_t>(dim);
        const bool prune = method == Method::pruned ||
                           (method == Method::automatic && width > kSketch && setUpMayPay(count, width));
        if (prune && prunable(points, count, width) &&
            prunedLinkage(points, count, width, out, method == Method::automatic))
            return 0;
        if (method == Method::automatic && width >= kScreenedWidth && prunable(points, count, width)) {
            const double largest = largestSquaredNorm(points, count, width);
            if (screensInSingle(largest)) {
                const ScreenBound bound = ScreenBound::ofSingle(width, largest);
                exhaustiveLinkage(points, count, width, out, &bound);
                return 0;
            }
        }
        exhaustiveLinkage(points, count, width, out);
        return 0;
    } catch (const std::bad_alloc&) {
        return 4;
    } catch (const NanDistance&) {
        return 5;
    } catch (const std::exception&) {
        return 5;
    } catch (...) {
        return 255;
    }
}

}  // namespace vocalith::centroid_linkage

extern "C" uint32_t fastcluster_compute_centroid_linkage(const double* points, uint64_t n, uint64_t dim, double* out,
                                                         uint64_t capacity) noexcept {
    return vocalith::centroid_linkage::compute(points, n, dim, out, capacity,
                                               vocalith::centroid_linkage::Method::automatic);
}
