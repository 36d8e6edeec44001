/*
 * Prints "Start name..." on standard output when constructed, and the elapsed milliseconds of the
 * steady clock when destroyed.
 */
#include <RAVLO/ScopedTimer.h>

#include <chrono>
#include <iostream>

namespace RAVLO {

long long ScopedTimer::now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ScopedTimer::ScopedTimer(const std::string& name) : name_(name), start_(now_ms()) {
    std::cout << "Start " << name_ << "...";
}

ScopedTimer::~ScopedTimer() {
    std::cout << "done!(" << (now_ms() - start_) << "msec)\n";
}

}  // namespace RAVLO
