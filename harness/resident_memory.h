// Resident memory that a stretch of work really added, beside the figure an
// algorithm's Init computes for itself: the peak resident set during the work
// minus the resident set before it.
//
// Linux only: writing "5" to /proc/self/clear_refs resets the peak (VmHWM in
// /proc/self/status) to the current resident set (VmRSS). Where the file is
// missing or the reset does not take, the figure is unknown (-1), never a
// guess. The peak is the whole process's: measure one stretch at a time, with
// no other thread allocating meanwhile.
#pragma once

// VmRSS and VmHWM of this process in bytes; -1 when they cannot be read.
long long ResidentBytes();
long long PeakResidentBytes();

// Usage: CResidentPeak peak; peak.Start(); ...work...; peak.AddedBytes().
class CResidentPeak {
public:
    // Gives freed heap memory back to the system first (so the work cannot
    // reuse pages already counted as resident), then resets the peak and
    // reads the resident set. False when the peak cannot be reset.
    bool Start();
    // The peak resident set since Start minus the resident set at Start, in
    // bytes (0 or more); -1 when Start failed or the figures cannot be read.
    long long AddedBytes() const;

private:
    long long m_before = -1;
};
