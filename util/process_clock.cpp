/*
 * Reads the steady clock in milliseconds or nanoseconds, cutting off fractions; only differences
 * between readings mean anything.
 */
#include "util/process_clock.h"

#include <chrono>

long long ProcessClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

long long MonotonicClockNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}
