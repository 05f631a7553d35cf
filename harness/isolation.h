// One algorithm in a process of its own, so that it cannot take the others
// down: a crash, a run past a time limit or past a memory limit
// ends that child alone, and the parent turns it into the algorithm's row
// state ("crashed: SIGSEGV", "timed out after 60 s", "out of memory above
// 4096 MB") and goes on with the next one.
//
// The child is a fork of the running process: it sees the same data and
// files and writes the same result files; what it measured comes back to the
// parent as messages over a pipe, together with its progress.
//
// The memory limit is measured on what the algorithm itself takes: the
// resident memory the child adds while it watches its memory (an Init,
// building the algorithm's structures), over the resident set when the watch
// began. The parent reads the child's resident set every 10 ms meanwhile,
// and the child checks the exact peak when the watch ends. What the harness
// holds around it (the copy of the parent, the keywords, the data read, the
// matches and their check) is not the algorithm's and is not counted.
//
// A child can also be one that a stop ends at once (the desktop
// application's Cancel): it is told to end (SIGTERM, on which it removes the
// temporary files it was writing) and killed if it has not ended 500 ms
// later.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "harness/run_record.h"

struct IsolationLimits {
    int timeLimitSec = 0;       // wall-clock seconds of the whole child; 0: none
    // MB of resident memory the child may add while it watches its memory
    // (ChildChannel::BeginMemoryWatch to EndMemoryWatch); 0: none
    long long memLimitMB = 0;
    // A stop ends the child at once, instead of being mirrored into its stop
    // flag for it to finish the pass that runs.
    bool stopEndsChild = false;
};

// How a child ended.
enum class ChildEnd {
    Finished,     // it ran to its end (what it did is in its messages)
    Crashed,      // a signal ended it, or it exited without finishing
    TimedOut,     // it passed the time limit and was killed
    OutOfMemory,  // it passed the memory limit, or an allocation failed
    Stopped,      // a stop ended it (stopEndsChild)
};

struct ChildOutcome {
    ChildEnd end = ChildEnd::Finished;
    int signal = 0;     // the signal of a crash; 0 when it exited
    int exitStatus = 0;
    // The row state: "" when finished, else "crashed: SIGSEGV", "crashed:
    // exit status 3", "timed out after 60 s", "out of memory above 4096 MB",
    // "stopped".
    std::string state;
};

// What a child sends, and what the parent hears: a tag and bytes.
class ChildChannel {
public:
    ChildChannel(int fd, std::atomic<bool>* stop, long long memLimitBytes = 0)
        : m_fd(fd), m_stop(stop), m_memLimitBytes(memLimitBytes) {}
    // False when the parent is gone. Tags below ' ' are the channel's own.
    bool Send(char tag, const std::string& bytes);
    // The parent's stop request, mirrored into the child.
    const std::atomic<bool>* StopFlag() const { return m_stop; }

    // From here on the resident memory the child adds counts against the
    // memory limit, over its resident set now.
    void BeginMemoryWatch();
    // Ends the watch. peakAddedBytes is the exact peak the watched work
    // added (-1 unknown); above the limit the child ends here as out of
    // memory.
    void EndMemoryWatch(long long peakAddedBytes);

private:
    int m_fd;
    std::atomic<bool>* m_stop;
    long long m_memLimitBytes;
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
// The exit status of a child that a stop ended.
inline constexpr int kChildStoppedStatus = 89;

// AlgorithmRun as bytes and back, every field: the row a child measured.
std::string EncodeRun(const AlgorithmRun& run);
bool DecodeRun(const std::string& bytes, AlgorithmRun& run);
