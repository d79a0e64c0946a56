/*
 * Checks two solvers that pair rows with columns: one minimises the total of integer costs in a
 * square matrix, the other maximises the total of real similarities in a matrix of any shape.
 * Hand-worked cases settle ties, odd shapes and refused input. The random test solves its matrices
 * first, sends them to SciPy in one batch and then compares totals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "NonFinite.h"
#include "PythonOracle.h"
#include "Vocalith/diarization/MinimumCostAssignment.h"

using vocalith::hungarianAssignment;
using vocalith::minimumCostAssignment;

namespace {

// Stands beside nan from NonFinite.h in the table of worked examples.
const double inf = std::numeric_limits<double>::infinity();

TEST(MinimumCostAssignment, SmallCasesAndEdges) {
    // Costs are stored row by row and the result gives each row's column: 1 + 2 = 3 beats 4 + 3 =
    // 7, so row 0 takes column 1.
    EXPECT_EQ(minimumCostAssignment(std::vector<std::int64_t>{4, 1, 2, 3}, 2), (std::vector<int>{1, 0}));
    EXPECT_EQ(minimumCostAssignment(std::vector<std::int64_t>{}, 0), std::vector<int>{});
    EXPECT_EQ(minimumCostAssignment(std::vector<std::int64_t>{-7}, 1), std::vector<int>{0});
    // Equal costs everywhere: the lowest column first, row by row.
    EXPECT_EQ(minimumCostAssignment(std::vector<std::int64_t>(9, 5), 3), (std::vector<int>{0, 1, 2}));
}

TEST(MinimumCostAssignment, RefusesMalformedAndOverflowingInput) {
    // Three costs cannot fill a 2 by 2 matrix; a size of zero is valid, a negative one is not.
    EXPECT_THROW(minimumCostAssignment(std::vector<std::int64_t>{1, 2, 3}, 2), std::invalid_argument);
    EXPECT_THROW(minimumCostAssignment(std::vector<std::int64_t>{}, -1), std::invalid_argument);
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    // The difference between huge and -huge does not fit in 64 bits, and the solver must throw
    // instead of wrapping around.
    EXPECT_THROW(minimumCostAssignment(std::vector<std::int64_t>{huge, -huge, -huge, huge}, 2), std::overflow_error);
}

TEST(HungarianAssignment, WorkedExamples) {
    struct Case {
        const char* name;
        std::vector<std::vector<double>> similarities;
        // Column of each row, -1 for a row left without one. With three rows and two columns, rows
        // 1 and 2 win with 0.7 + 0.95 = 1.65 against 1.6 for rows 0 and 1. NaN cells still yield a
        // full assignment.
        std::vector<int> expected;
    } cases[] = {
        {"total 1.6 beats 0.9", {{0.9, 0.1}, {0.8, 0.7}}, {0, 1}},
        {"more rows than columns", {{0.9, 0.1}, {0.8, 0.7}, {0.95, 0.2}}, {-1, 1, 0}},
        {"all NaN", {{nan, nan}, {nan, nan}}, {0, 1}},
        {"equal similarities", {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}}, {0, 1, 2}},
        {"no rows", {}, {}},
        {"rows of no columns", {{}, {}}, {-1, -1}},
        {"more columns than rows", {{0.1, 0.2, 0.9}}, {2}},
        {"non-finite counts below every finite value", {{inf, 0.2}, {0.3, -inf}}, {1, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(hungarianAssignment(c.similarities), c.expected) << c.name;
}

TEST(HungarianAssignment, RefusesRaggedRowsAndUnquantisableRanges) {
    EXPECT_THROW(hungarianAssignment({{0.1, 0.2}, {0.3}}), std::invalid_argument);
    // Similarities are counted in millionths, and a spread of 2e300 in such steps fits no 64-bit
    // integer.
    EXPECT_THROW(hungarianAssignment({{1e300, -1e300}, {0.0, 1.0}}), std::invalid_argument);
}

// Totals against SciPy's linear_sum_assignment on random square and rectangular matrices.
TEST(MinimumCostAssignment, AgreesWithSciPyOnRandomMatrices) {
    // The fixed seed repeats the same matrices on each run, so a failing case number can be looked
    // up again.
    std::mt19937_64 rng(20261214);
    nlohmann::json integerCases = nlohmann::json::array();
    nlohmann::json similarityCases = nlohmann::json::array();
    // Matrices and results are kept until the end so that Python has to start only once.
    std::vector<std::vector<int>> ourIntegerAssignments;
    std::vector<std::vector<std::int64_t>> integerMatrices;
    std::vector<std::vector<int>> ourSimilarityAssignments;
    std::vector<std::vector<std::vector<double>>> similarityMatrices;

    for (int k = 0; k < 60; ++k) {
        // Sizes 1 to 12 come up five times each; the narrow range falls on sizes 1, 4, 7 and 10.
        const int n = 1 + k % 12;
        // Narrow ranges make many ties, wide ones many distinct optima; negative costs too.
        const std::int64_t range = k % 3 == 0 ? 3 : 100000;
        std::uniform_int_distribution<std::int64_t> cost(-range, range);
        std::vector<std::int64_t> m(static_cast<std::size_t>(n * n));
        for (auto& c : m) c = cost(rng);
        integerMatrices.push_back(m);
        ourIntegerAssignments.push_back(minimumCostAssignment(m, n));
        integerCases.push_back({{"n", n}, {"costs", m}});
    }
    std::uniform_int_distribution<int> dim(1, 9);
    std::uniform_real_distribution<double> sim(-1.0, 1.0);
    for (int k = 0; k < 60; ++k) {
        // Both dimensions are at least 1, which the m[0] in the last loop relies on.
        const int rows = dim(rng), cols = dim(rng);
        std::vector<std::vector<double>> m(static_cast<std::size_t>(rows), std::vector<double>(static_cast<std::size_t>(cols)));
        for (auto& row : m)
            for (auto& s : row) s = sim(rng);
        similarityMatrices.push_back(m);
        ourSimilarityAssignments.push_back(hungarianAssignment(m));
        similarityCases.push_back(m);
    }

    // The script returns only totals, because with ties several assignments are equally good and
    // SciPy may pick another. Similarities need maximize=True, integer costs the default minimum.
    const char* script = R"(
import json, sys
import numpy as np
from scipy.optimize import linear_sum_assignment
data = json.load(open(sys.argv[1]))
ints = []
for case in data["integer"]:
    n = case["n"]
    m = np.array(case["costs"], dtype=np.int64).reshape(n, n)
    r, c = linear_sum_assignment(m)
    ints.append(int(m[r, c].sum()))
sims = []
for rows in data["similarity"]:
    m = np.array(rows, dtype=np.float64)
    r, c = linear_sum_assignment(m, maximize=True)
    sims.append(float(m[r, c].sum()))
print(json.dumps({"integer": ints, "similarity": sims}))
)";
    const auto expected = diarization_tests::runPythonOracle(script, {{"integer", integerCases}, {"similarity", similarityCases}});
    // Stops here on a null answer, since the loops below index into it.
    ASSERT_FALSE(expected.is_null());

    for (std::size_t k = 0; k < integerMatrices.size(); ++k) {
        const auto& assignment = ourIntegerAssignments[k];
        const std::size_t n = assignment.size();
        std::set<int> columns(assignment.begin(), assignment.end());
        // As many distinct columns as rows means that no column is taken twice.
        ASSERT_EQ(columns.size(), n) << "case " << k << " is not a permutation";
        std::int64_t total = 0;
        // Row-by-row storage: with n = 3, row 2 and column 1 are at index 7.
        for (std::size_t r = 0; r < n; ++r) total += integerMatrices[k][r * n + static_cast<std::size_t>(assignment[r])];
        EXPECT_EQ(total, expected["integer"][k].get<std::int64_t>()) << "integer case " << k;
    }
    for (std::size_t k = 0; k < similarityMatrices.size(); ++k) {
        const auto& m = similarityMatrices[k];
        const auto& assignment = ourSimilarityAssignments[k];
        ASSERT_EQ(assignment.size(), m.size());
        std::set<int> columns;
        double total = 0;
        int assigned = 0;
        for (std::size_t r = 0; r < m.size(); ++r) {
            // A row without a column holds -1, which must not reach the cast to an index below.
            if (assignment[r] < 0) continue;
            ++assigned;
            columns.insert(assignment[r]);
            total += m[r][static_cast<std::size_t>(assignment[r])];
        }
        // The shorter side must be fully matched: five rows and three columns give three pairs.
        EXPECT_EQ(assigned, static_cast<int>(std::min(m.size(), m[0].size()))) << "similarity case " << k;
        EXPECT_EQ(columns.size(), static_cast<std::size_t>(assigned)) << "similarity case " << k;
        // Quantisation to a millionth per cell bounds the loss.
        EXPECT_NEAR(total, expected["similarity"][k].get<double>(), 1e-6 * static_cast<double>(m.size()))
            << "similarity case " << k;
    }
}

}  // namespace
