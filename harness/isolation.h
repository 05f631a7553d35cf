// One algorithm in a process of its own, so that it cannot take the others
// down: a crash, a run past a time limit or an address space that runs out
// ends that child alone, and the parent turns it into the algorithm's row
// state ("crashed: SIGSEGV", "timed out after 60 s", "out of memory above
// 4096 MB") and goes on with the next one.
//
// The child is a fork of the running process: it sees the same data and
// files and writes the same result files; what it measured comes back to the
// parent as messages over a pipe, together with its progress.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "harness/run_record.h"

struct IsolationLimits {
    int timeLimitSec = 0;       // wall-clock seconds of the whole child; 0: none
    // MB of address space the child may take beyond what it held at its
    // start (the parent's, copied by the fork); 0: none
    long long memLimitMB = 0;
};

// How a child ended.
enum class ChildEnd {
    Finished,     // it ran to its end (what it did is in its messages)
    Crashed,      // a signal ended it, or it exited without finishing
    TimedOut,     // it passed the time limit and was killed
    OutOfMemory,  // an allocation failed under the address-space limit
};

struct ChildOutcome {
    ChildEnd end = ChildEnd::Finished;
    int signal = 0;     // the signal of a crash; 0 when it exited
    int exitStatus = 0;
    // The row state: "" when finished, else "crashed: SIGSEGV", "crashed:
    // exit status 3", "timed out after 60 s", "out of memory above 4096 MB".
    std::string state;
};

// What a child sends, and what the parent hears: a tag and bytes.
class ChildChannel {
public:
    explicit ChildChannel(int fd, std::atomic<bool>* stop) : m_fd(fd), m_stop(stop) {}
    // False when the parent is gone.
    bool Send(char tag, const std::string& bytes);
    // The parent's stop request, mirrored into the child.
    const std::atomic<bool>* StopFlag() const { return m_stop; }

private:
    int m_fd;
    std::atomic<bool>* m_stop;
};

// Runs work in a forked child under limits; work's result is the child's exit
// status. The parent passes each message to onMessage as it arrives and
// mirrors *stop (when given) into the child's stop flag. Returns how the child
// ended. A failure to fork or to make the pipe is a crash with that cause.
ChildOutcome RunInChild(const IsolationLimits& limits, const std::function<int(ChildChannel&)>& work,
                        const std::function<void(char tag, const std::string& bytes)>& onMessage,
                        const std::atomic<bool>* stop);

// The exit status of a child whose allocation failed under its limit.
inline constexpr int kChildOutOfMemoryStatus = 87;
// The exit status of a child whose work threw: its state is "crashed:
// uncaught exception".
inline constexpr int kChildExceptionStatus = 88;

// AlgorithmRun as bytes and back, every field: the row a child measured.
std::string EncodeRun(const AlgorithmRun& run);
bool DecodeRun(const std::string& bytes, AlgorithmRun& run);
