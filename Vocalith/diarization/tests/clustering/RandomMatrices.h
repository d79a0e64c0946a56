/*
 * Fills matrices with normal draws from the caller's engine, which each call advances, so the
 * order of calls decides the values a test sees.
 */
#pragma once

#include <random>

#include "Vocalith/diarization/offline/clustering/ClusteringTypes.h"

namespace clustering_test {

// Independent standard normal entries.
inline vocalith::RowMatrix gaussian(Eigen::Index rows, Eigen::Index cols, std::mt19937_64& engine) {
    std::normal_distribution<double> normal;
    vocalith::RowMatrix m(rows, cols);
    for (Eigen::Index i = 0; i < m.size(); ++i) m.data()[i] = normal(engine);
    return m;
}

}  // namespace clustering_test
