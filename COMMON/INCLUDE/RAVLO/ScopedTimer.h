#pragma once
// Brackets one step on standard output: "Start <name>..." (no line end) when built, and
// "done!(<ms>msec)" with a line end when destroyed, so whatever the step prints lands between.
// Time is wall time in whole milliseconds from a monotonic clock.

#include <string>

namespace RAVLO {

class ScopedTimer {
public:
    std::string name_;
    long long start_;  // milliseconds of the monotonic clock at construction

    explicit ScopedTimer(const std::string& name);
    ~ScopedTimer();

    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

    static long long now_ms();
};

}  // namespace RAVLO
