// The process clock the bench times with: a monotonic wall clock read in
// whole milliseconds. Durations are kept as (difference in ms) * 0.001 s, so a
// call faster than one millisecond counts 0.
#pragma once

// Milliseconds since an arbitrary fixed point; never goes backwards.
long long ProcessClockMs();

// Nanoseconds of the same monotonic clock, for the statistics over passes
// that whole milliseconds cannot resolve.
long long MonotonicClockNs();
