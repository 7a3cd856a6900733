/*
 * Brings springs and Bézier timing curves to one form: a duration, a delay and cubic segments of
 * three points each, starting from an implied (0, 0). A spring is first timed by settlingTime,
 * then its response and velocity are sampled at equal steps and turned into control points. The
 * curve and easing methods hand out the same points.
 */
#include "toolkit/Motion.hpp"

#include <QPointF>

#include <cmath>
#include <numbers>

namespace mufflin {
namespace {

constexpr int segments = 10;

double angularFrequency(Motion::Spring spring) {
    return 2 * std::numbers::pi / spring.response;
}

// The spring's velocity at time t, for the spline's tangents.
double springSlope(Motion::Spring spring, double t) {
    const double w = angularFrequency(spring);
    const double z = spring.dampingFraction;
    if (z >= 1) return w * w * t * std::exp(-w * t);
    const double wd = w * std::sqrt(1 - z * z);
    return std::exp(-z * w * t) * (w / std::sqrt(1 - z * z)) * std::sin(wd * t);
}

int milliseconds(double seconds) {
    return int(std::lround(seconds * 1000));
}

} // namespace

Motion::Motion(int durationMs, int delayMs, std::vector<Point> points, QObject* parent)
    : QObject(parent), durationMs_(durationMs), delayMs_(delayMs), points_(std::move(points)) {}

double Motion::springValue(Spring spring, double t) {
    const double w = angularFrequency(spring);
    const double z = spring.dampingFraction;
    if (t <= 0) return 0;
    // Damping above 1 is treated as exactly 1, because the formula below would take the root of a
    // negative number, and at 1 would divide by zero.
    if (z >= 1) return 1 - (1 + w * t) * std::exp(-w * t);
    const double root = std::sqrt(1 - z * z);
    const double wd = w * root;
    return 1 - std::exp(-z * w * t) * (std::cos(wd * t) + z / root * std::sin(wd * t));
}

double Motion::settlingTime(Spring spring, double tolerance) {
    // Walk back from far past rest to the last moment the response was out of tolerance.
    const double step = spring.response / 1000;
    // With a response of 0.5 s the walk starts at 3 s and goes back in steps of 0.5 ms. A spring
    // still out of tolerance there gets just over six responses as its time.
    double t = spring.response * 6;
    while (t > 0 && std::abs(1 - springValue(spring, t)) < tolerance)
        t -= step;
    return t + step;
}

Motion* Motion::spring(Spring spring, QObject* parent) {
    const double total = settlingTime(spring);
    const double end = springValue(spring, total);
    std::vector<Point> points;
    // Hermite pieces through the response, scaled so the curve ends exactly at 1.
    for (int i = 0; i < segments; ++i) {
        const double s0 = double(i) / segments, s1 = double(i + 1) / segments, h = s1 - s0;
        const double y0 = springValue(spring, s0 * total) / end;
        const double y1 = i + 1 == segments ? 1.0 : springValue(spring, s1 * total) / end;
        // Multiplying by total turns a slope per second into one per unit of progress: 4 per
        // second over 0.5 s becomes 2.
        const double m0 = springSlope(spring, s0 * total) * total / end;
        const double m1 = springSlope(spring, s1 * total) * total / end;
        points.push_back({s0 + h / 3, y0 + m0 * h / 3});
        points.push_back({s1 - h / 3, y1 - m1 * h / 3});
        points.push_back({s1, y1});
    }
    return new Motion(milliseconds(total), 0, std::move(points), parent);
}

Motion* Motion::bezier(double seconds, Point c1, Point c2, double delaySeconds, QObject* parent) {
    return new Motion(milliseconds(seconds), milliseconds(delaySeconds), {c1, c2, {1, 1}}, parent);
}

Motion* Motion::easeOut(double seconds, double delaySeconds, QObject* parent) {
    return bezier(seconds, {0, 0}, {0.58, 1}, delaySeconds, parent);
}

Motion* Motion::easeInOut(double seconds, QObject* parent) {
    return bezier(seconds, {0.42, 0}, {0.58, 1}, 0, parent);
}

QVariantList Motion::curve() const {
    QVariantList list;
    for (const Point& p : points_)
        list << p.x << p.y;
    return list;
}

QEasingCurve Motion::easing() const {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Only whole triples become segments: a spring's 30 points give ten, a plain Bézier's three
    // give one.
    for (std::size_t i = 0; i + 2 < points_.size(); i += 3)
        curve.addCubicBezierSegment(QPointF(points_[i].x, points_[i].y),
                                    QPointF(points_[i + 1].x, points_[i + 1].y),
                                    QPointF(points_[i + 2].x, points_[i + 2].y));
    return curve;
}

} // namespace mufflin
