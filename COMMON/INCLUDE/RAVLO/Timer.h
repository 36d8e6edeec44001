#pragma once
// Labelled timers that print on standard output.
//
// ScopedTimer brackets one step: "Start <name>..." when built, "done!(<ms>msec)" when destroyed, so
// whatever the step prints lands between the two on the same line. LapTimer accumulates the time of
// named sections (entries) and prints them as one report line; a LapTimer::Lap adds to one entry.
// Every user owns its timers; nothing here is shared, except the clock.

#include <iostream>
#include <string>
#include <vector>

namespace RAVLO {

typedef long long TimerTicks;  // milliseconds

// The clock every timer reads: a monotonic wall clock in milliseconds (std::chrono::steady_clock).
// Processor time would miss every wait on the GPU, hence no std::clock. Tests may install their own
// source to step the clock by hand.
class TimerClock {
public:
    typedef TimerTicks (*Source)();
    static constexpr TimerTicks TICKS_PER_SECOND = 1000;

    static TimerTicks now();
    // Installs a tick source (null restores the steady clock) and returns the one it replaces.
    static Source set_source(Source source);

    static Source source_;  // null: the steady clock
};

class ScopedTimer {
public:
    std::string name_;
    TimerTicks start_;
    std::ostream* out_;  // where both halves of the line go

    explicit ScopedTimer(const std::string& name, std::ostream& out = std::cout);
    ~ScopedTimer();
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;
};

class LapTimer {
public:
    // Adds the time from its start (or its last take) to one entry, at every take and once more when
    // it goes out of scope, also when an exception unwinds that scope.
    class Lap {
    public:
        LapTimer* timer_;  // not owned
        int entry_;        // index into the timer's entries
        TimerTicks start_;

        Lap(LapTimer& timer, int entry);
        ~Lap();
        Lap(const Lap&) = delete;
        Lap& operator=(const Lap&) = delete;

        // Adds the ticks since start_ to the entry, restarts the lap there and returns them.
        TimerTicks take();
    };

    std::vector<int> ticks_;            // accumulated ticks per entry
    std::string title_;                 // may be empty
    std::vector<std::string> labels_;   // one per entry, same order as ticks_

    explicit LapTimer(const std::string& title);

    // Entries are numbered in the order they are added, from 0.
    void add_entry(const std::string& label);
    // Zeroes every entry's ticks; the entries stay.
    void reset();
    // One line: "[title | label:value, ... total:<ms>msec]". The values are milliseconds ("msec, "), or
    // in percent mode each entry's share of the total ("%, "), for which the stream's precision is set
    // to 3 significant digits and stays so: the total and every later number on that stream (later
    // reports in either mode included) show at most three, a total of 1234 ms as "1.23e+03msec".
    void report(bool percent, std::ostream& out = std::cout) const;
};

}  // namespace RAVLO
