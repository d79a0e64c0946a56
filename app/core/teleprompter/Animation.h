#pragma once
// The timing curves of the prompter's animations and values that move along them: ease-in,
// ease-out, cubic timing curves, and a damped spring given by its response and damping fraction.

#include <vector>

namespace ostrel {

struct Curve {
    enum class Kind { none, cubic, spring };
    Kind kind = Kind::none;
    double duration = 0;  // seconds; for a spring, the time it takes to settle
    // Control points of a cubic timing curve from (0, 0) to (1, 1).
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    // Spring: the period of the undamped oscillation, and the damping relative to critical.
    double response = 0, dampingFraction = 1;

    static Curve immediate() { return {}; }
    static Curve timing(double x1, double y1, double x2, double y2, double duration);
    static Curve easeIn(double duration) { return timing(0.42, 0, 1, 1, duration); }
    static Curve easeOut(double duration) { return timing(0, 0, 0.58, 1, duration); }
    static Curve spring(double response, double dampingFraction);

    // Progress from 0 (start) to 1 (done) at `t` seconds after the change; a spring may pass 1.
    double progress(double t) const;
};

// One animatable number: its target, and the curve it moves along from where it was shown.
class AnimatedValue {
public:
    explicit AnimatedValue(double value = 0) : from_(value), to_(value) {}
    double target() const noexcept { return to_; }
    // Moves to `value` from what is shown at `now` along `curve` (immediately without one).
    void set(double value, const Curve& curve, double now);
    double presented(double now) const;
    bool animating(double now) const;

private:
    double from_, to_;
    Curve curve_;
    double start_ = 0;
};

}  // namespace ostrel
