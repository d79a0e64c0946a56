#include "app/core/teleprompter/Animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ostrel {

namespace {

constexpr double settled = 1e-3;

double bezier(double a, double b, double s) {
    // One coordinate of the cubic from 0 to 1 with inner control values a and b.
    double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

}  // namespace

Curve Curve::timing(double x1, double y1, double x2, double y2, double duration) {
    Curve c;
    c.kind = Kind::cubic;
    c.duration = duration;
    c.x1 = x1, c.y1 = y1, c.x2 = x2, c.y2 = y2;
    return c;
}

Curve Curve::spring(double response, double dampingFraction) {
    Curve c;
    c.kind = Kind::spring;
    c.response = response;
    c.dampingFraction = dampingFraction;
    // The envelope e^(-ζω t) reaches the settling threshold; a critically damped or stiffer
    // spring gets the same bound with ζ = 1 (its polynomial factor is small by then).
    double omega = 2 * std::numbers::pi / response;
    double zeta = std::clamp(dampingFraction, 0.05, 1.0);
    c.duration = std::log(1 / settled) / (zeta * omega) + response * 0.1;
    return c;
}

double Curve::progress(double t) const {
    if (kind == Kind::none || t >= duration) return 1;
    if (t <= 0) return 0;
    if (kind == Kind::cubic) {
        double x = t / duration;
        // Find s with bezier_x(s) = x (monotonic in s for control x in [0, 1]) by bisection.
        double lo = 0, hi = 1;
        for (int i = 0; i < 40; ++i) {
            double mid = (lo + hi) / 2;
            (bezier(x1, x2, mid) < x ? lo : hi) = mid;
        }
        return bezier(y1, y2, (lo + hi) / 2);
    }
    double omega = 2 * std::numbers::pi / response;
    double zeta = dampingFraction;
    if (zeta < 1) {
        double wd = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * t) * (std::cos(wd * t) + zeta * omega / wd * std::sin(wd * t));
    }
    return 1 - std::exp(-omega * t) * (1 + omega * t);
}

void AnimatedValue::set(double value, const Curve& curve, double now) {
    from_ = presented(now);
    to_ = value;
    curve_ = curve;
    start_ = now;
}

double AnimatedValue::presented(double now) const {
    return from_ + (to_ - from_) * curve_.progress(now - start_);
}

bool AnimatedValue::animating(double now) const {
    return curve_.kind != Curve::Kind::none && now - start_ < curve_.duration && from_ != to_;
}

}  // namespace ostrel
