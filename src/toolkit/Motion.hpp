#pragma once
// Motion: every animation curve of the interface, as a duration, an optional delay and an
// easing curve that QML animations and C++ window fades both use. Most of them are
// given as springs (a response and a damping fraction): a spring becomes the time
// it takes to settle within half a percent and a cubic spline through its own step
// response, so a critically damped spring eases out without overshoot and the action
// cluster's softer spring overshoots a little, as the springs themselves would. The rest
// are plain ease-out, ease-in-out or cubic Bézier curves. Constant; main thread.

#include <QEasingCurve>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace mufflin {

class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Motions come from Theme.motion")

    // Milliseconds.
    Q_PROPERTY(int duration READ duration CONSTANT)
    Q_PROPERTY(int delay READ delay CONSTANT)
    // For easing.type: Easing.BezierSpline; easing.bezierCurve: [c1x, c1y, c2x, c2y, x, y, ...].
    Q_PROPERTY(QVariantList curve READ curve CONSTANT)

public:
    struct Spring {
        double response;        // seconds
        double dampingFraction; // 1 is critically damped
    };
    struct Point {
        double x, y;
    };

    // A spring's settling time and its step response as a spline.
    static Motion* spring(Spring spring, QObject* parent = nullptr);
    // A cubic Bézier timing curve from (0, 0) to (1, 1).
    static Motion* bezier(double seconds, Point c1, Point c2, double delaySeconds = 0,
                          QObject* parent = nullptr);
    static Motion* easeOut(double seconds, double delaySeconds = 0, QObject* parent = nullptr);
    static Motion* easeInOut(double seconds, QObject* parent = nullptr);

    // The step response of a spring at time t (seconds): 0 at the start, 1 at rest.
    static double springValue(Spring spring, double t);
    // The time after which the response stays within tolerance of 1.
    static double settlingTime(Spring spring, double tolerance = 0.005);

    int duration() const { return durationMs_; }
    int delay() const { return delayMs_; }
    QVariantList curve() const;
    // The same curve for animations run from C++.
    QEasingCurve easing() const;
    // Progress (0...1 of the duration) to the eased value, for tests and C++ fades.
    double valueAt(double progress) const { return easing().valueForProgress(progress); }

private:
    Motion(int durationMs, int delayMs, std::vector<Point> points, QObject* parent);

    int durationMs_;
    int delayMs_;
    std::vector<Point> points_; // control, control, end for each segment
};

} // namespace mufflin
