/*
 * Timing helpers that share one clock. TimerClock gives ticks from a settable source, or by
 * default milliseconds of the steady clock. ScopedTimer prints the duration of one step, and
 * LapTimer sums time into labelled entries through scoped Lap objects and reports totals or
 * shares.
 */
#include <RAVLO/Timer.h>

#include <cassert>
#include <chrono>

namespace RAVLO {

TimerClock::Source TimerClock::source_ = nullptr;

TimerTicks TimerClock::now() {
    // A source set through set_source replaces the steady clock, for example to get repeatable
    // ticks.
    if (source_) return source_();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Returns the previous source so that a caller can restore it; null goes back to the steady clock.
TimerClock::Source TimerClock::set_source(Source source) {
    Source previous = source_;
    source_ = source;
    return previous;
}

ScopedTimer::ScopedTimer(const std::string& name, std::ostream& out)
    : name_(name), start_(TimerClock::now()), out_(&out) {
    // Flushed so that a long step shows what is running.
    *out_ << "Start " << name_ << "..." << std::flush;
}

ScopedTimer::~ScopedTimer() {
    // Multiplying before dividing keeps whole milliseconds: 3 ticks at 2 ticks per second give
    // 1500, not 1000.
    const TimerTicks elapsed = TimerClock::now() - start_;
    *out_ << "done!(" << elapsed * 1000 / TimerClock::TICKS_PER_SECOND << "msec)\n";
}

LapTimer::Lap::Lap(LapTimer& timer, int entry) : timer_(&timer), entry_(entry), start_(TimerClock::now()) {
    assert(0 <= entry && entry < static_cast<int>(timer.ticks_.size()));
}

LapTimer::Lap::~Lap() { take(); }

// take can be called before the scope ends. It restarts from now, so the destructor adds only the
// time since then.
TimerTicks LapTimer::Lap::take() {
    const TimerTicks now = TimerClock::now();
    const TimerTicks elapsed = now - start_;
    // The elapsed ticks are narrowed to int.
    timer_->ticks_[entry_] += static_cast<int>(elapsed);
    start_ = now;
    return elapsed;
}

LapTimer::LapTimer(const std::string& title) : title_(title) {}

void LapTimer::add_entry(const std::string& label) {
    labels_.push_back(label);
    ticks_.push_back(0);
}

void LapTimer::reset() {
    // The labels stay; only the sums go back to zero.
    for (int& t : ticks_) t = 0;
}

void LapTimer::report(bool percent, std::ostream& out) const {
    const double ms_per_tick = 1000.0 / TimerClock::TICKS_PER_SECOND;
    double sum = 0.0;
    for (int t : ticks_) sum += t;

    out << "[";
    if (!title_.empty()) out << title_ << " | ";
    for (std::size_t i = 0; i < ticks_.size(); ++i) {
        out << labels_[i] << ":";
        if (percent) {
            out.precision(3);
            // Ticks of 30 and 10 print 75% and 25%; when all are zero, each entry shows 0.
            out << (sum != 0.0 ? ticks_[i] * 100.0 / sum : 0.0) << "%, ";
        } else {
            out << ticks_[i] * ms_per_tick << "msec, ";
        }
    }
    out << "total:" << sum * ms_per_tick << "msec]\n";
}

}  // namespace RAVLO
