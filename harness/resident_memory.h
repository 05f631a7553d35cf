// The resident memory a piece of work really added, beside the figure an
// algorithm computes for itself: the peak resident set while the work ran
// minus the resident set before it.
//
//   ResidentPeak peak;          // frees what the allocator holds, resets the peak
//   matcher->InitPatterns(...);
//   long long added = peak.AddedBytes();   // -1: unknown
//
// Linux: writing "5" to /proc/self/clear_refs resets the peak (VmHWM) to the
// current resident set (VmRSS), both read from /proc/self/status in kB. When
// the reset is refused, a peak that rises above the old one is still seen
// exactly; one that stays below it is unknown. Elsewhere always unknown.
#pragma once

#include <string>

struct ResidentFigures {
    long long rssBytes = -1;  // VmRSS, -1 when it cannot be read
    long long hwmBytes = -1;  // VmHWM, the peak resident set
    long long vmBytes = -1;   // VmSize, the address space (what RLIMIT_AS limits)
};

// Reads VmRSS, VmHWM and VmSize out of a /proc/<pid>/status text.
ResidentFigures ParseResidentStatus(const std::string& statusText);

// The figures of this process now.
ResidentFigures ReadResidentFigures();
// The figures of another process (a child), all -1 when it cannot be read.
ResidentFigures ReadResidentFiguresOf(int pid);

class ResidentPeak {
public:
    // Returns the allocator's free memory to the system first, so pages the
    // last algorithm freed are not silently reused and counted as nothing.
    ResidentPeak();
    // The peak during the work minus the resident set at construction, in
    // bytes (0 when the work added nothing); -1 when it cannot be known.
    long long AddedBytes() const;
    // Whether the peak was reset to the resident set at construction.
    bool PeakReset() const { return m_reset; }

private:
    ResidentFigures m_before;
    bool m_reset = false;
};
