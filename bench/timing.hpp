// Wall-clock timing shared by the C++ benchmarks: time since a start, the
// best or the median of repeated calls, time per call and per point. Every
// figure comes from std::chrono::steady_clock.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ratio>
#include <vector>

namespace movra::bench {

using Clock = std::chrono::steady_clock;

// Time from t0 to now, in Unit (seconds unless another ratio is named).
template <class Unit = std::ratio<1>>
double since(Clock::time_point t0) {
    return std::chrono::duration<double, Unit>(Clock::now() - t0).count();
}

inline double seconds_since(Clock::time_point t0) { return since(t0); }
inline double ms_since(Clock::time_point t0) { return since<std::milli>(t0); }

// The middle value (the upper of the two middle ones for an even count).
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The shortest of `repeats` timed calls of f, in Unit.
template <class Unit = std::ratio<1>, class F>
double best_of(int repeats, F&& f) {
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, since<Unit>(t0));
    }
    return best;
}

template <class F>
double best_seconds(int repeats, F&& f) {
    return best_of(repeats, f);
}

template <class F>
double best_ms(int repeats, F&& f) {
    return best_of<std::milli>(repeats, f);
}

// The median of `repeats` timed calls of f, in milliseconds.
template <class F>
double median_ms(int repeats, F&& f) {
    std::vector<double> t;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = Clock::now();
        f();
        t.push_back(since<std::milli>(t0));
    }
    return median(std::move(t));
}

// The median over seven repeats of the mean time of one call of f, `calls`
// calls a repeat, in Unit.
template <class Unit, class F>
double per_call(F&& f, int calls) {
    std::vector<double> runs;
    for (int rep = 0; rep < 7; ++rep) {
        const auto t0 = Clock::now();
        for (int i = 0; i < calls; ++i) f();
        runs.push_back(since<Unit>(t0) / calls);
    }
    return median(std::move(runs));
}

template <class F>
double micros_per_call(F&& f, int calls) {
    return per_call<std::micro>(f, calls);
}

template <class F>
double millis_per_call(F&& f, int calls) {
    return per_call<std::milli>(f, calls);
}

// The best (lowest) nanoseconds per point of `run`, which evaluates `points`
// points a call, over `reps` repetitions of at least `min_ms` each, after one
// call to warm up.
template <class F>
double ns_per_point(F&& run, std::size_t points, int reps, double min_ms) {
    run();
    double best = 1e300;
    for (int r = 0; r < reps; ++r) {
        long calls = 0;
        const auto t0 = Clock::now();
        double ms = 0.0;
        do {
            run();
            ++calls;
            ms = since<std::milli>(t0);
        } while (ms < min_ms);
        best = std::min(best, ms * 1e6 / (static_cast<double>(calls) * static_cast<double>(points)));
    }
    return best;
}

}  // namespace movra::bench
