#include "Vocalith/synthesis/luxtts/LuxTtsSolver.h"

#include <charconv>
#include <cmath>
#include <string>

#include "Vocalith/synthesis/luxtts/LuxTtsConstants.h"
#include "Vocalith/synthesis/luxtts/LuxTtsError.h"

namespace vocalith::LuxTtsSolver {

namespace {

// The estimate as the message shows it: the shortest text of the double, which is the plain
// integer for every estimate an integer could hold ("inf" for a vanishing speed).
std::string estimateText(double frames) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, frames).ptr;
    return std::string(text, end);
}

}  // namespace

std::int64_t featuresLength(std::int64_t promptFrames, std::int64_t promptTokenCount, std::int64_t textTokenCount,
                            double speed) {
    const double prompt = static_cast<double>(promptFrames);
    const double generated =
        std::ceil(prompt / static_cast<double>(promptTokenCount) * static_cast<double>(textTokenCount) / speed);
    // Compared in double: a tiny speed or huge counts give estimates no integer holds.
    const double total = prompt + generated;
    if (!(total <= LuxTtsConstants::maxFrames))
        throw LuxTtsError::inputTooLong("features length " + estimateText(total) + " > " +
                                        std::to_string(LuxTtsConstants::maxFrames) +
                                        " frames (shorter text or shorter prompt required)");
    // Below by the preconditions only; kept within range for any input.
    return static_cast<std::int64_t>(std::fmax(total, -0x1p62));
}

std::vector<double> timeSteps(std::int64_t num, double tShift) {
    std::vector<double> grid;
    grid.reserve(static_cast<std::size_t>(num < 0 ? 0 : num + 1));
    for (std::int64_t i = 0; i <= num; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(num);
        grid.push_back(tShift * t / ((tShift - 1) * t + 1));
    }
    return grid;
}

std::vector<std::int64_t> tokensIndex(std::int64_t tokensCount, std::int64_t featuresLength) {
    const std::int64_t perToken = featuresLength / tokensCount;
    if (perToken < 1) throw LuxTtsError::degenerateDuration(featuresLength, tokensCount);
    std::vector<std::int64_t> index(static_cast<std::size_t>(featuresLength), tokensCount);
    std::size_t at = 0;
    for (std::int64_t i = 0; i < tokensCount; ++i)
        for (std::int64_t j = 0; j < perToken; ++j) index[at++] = i;
    return index;
}

std::vector<double> anchorEulerUpdate(std::span<const double> x, std::span<const double> v, double tCur, double tNext,
                                      bool isLast) {
    std::vector<double> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double x1 = x[i] + (1 - tCur) * v[i];
        if (isLast) {
            out[i] = x1;
        } else {
            const double x0 = x[i] - tCur * v[i];
            out[i] = (1 - tNext) * x0 + tNext * x1;
        }
    }
    return out;
}

}  // namespace vocalith::LuxTtsSolver
