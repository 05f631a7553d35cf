#include "harness/isolation.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "harness/resident_memory.h"
#include "util/atomic_file.h"

namespace {

// In the child: an allocation that fails, or a watched Init past the memory
// limit, ends it with a status the parent reads as "out of memory", rather
// than leaving a half-built structure or an exception to unwind through a
// matcher.
void OutOfMemory() { _exit(kChildOutOfMemoryStatus); }

// In a child that a stop ends: the temporary files it was writing go (the
// targets stay as they were), then the process. Async-signal-safe.
void EndOnStop(int) {
    RemovePendingTemporaries();
    _exit(kChildStoppedStatus);
}

// The channel's own tags: a memory watch begins (the child's resident set,
// 8 bytes) or ends.
constexpr char kWatchBegin = '\x01';
constexpr char kWatchEnd = '\x02';

bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

std::string SignalName(int sig) {
    const char* abbrev = sigabbrev_np(sig);
    return abbrev != nullptr ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

// Bytes of fixed-width fields, in the order written.
class Writer {
public:
    template <class T>
    void Put(const T& v) {
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void Put(const std::string& s) {
        Put(static_cast<uint64_t>(s.size()));
        out += s;
    }
    template <class T>
    void Put(const std::vector<T>& v) {
        Put(static_cast<uint64_t>(v.size()));
        for (const T& x : v) Put(x);
    }
    std::string out;
};

class Reader {
public:
    explicit Reader(const std::string& s) : in(s) {}
    template <class T>
    bool Get(T& v) {
        if (in.size() - at < sizeof v) return false;
        std::memcpy(&v, in.data() + at, sizeof v);
        at += sizeof v;
        return true;
    }
    bool Get(std::string& s) {
        uint64_t n = 0;
        if (!Get(n) || in.size() - at < n) return false;
        s.assign(in, at, n);
        at += n;
        return true;
    }
    template <class T>
    bool Get(std::vector<T>& v) {
        uint64_t n = 0;
        if (!Get(n) || n > (in.size() - at) / sizeof(T)) return false;
        v.resize(n);
        for (T& x : v)
            if (!Get(x)) return false;
        return true;
    }
    bool Done() const { return at == in.size(); }

private:
    const std::string& in;
    size_t at = 0;
};

}  // namespace

bool ChildChannel::Send(char tag, const std::string& bytes) {
    char head[5];
    head[0] = tag;
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    std::memcpy(head + 1, &n, 4);
    return WriteAll(m_fd, head, 5) && WriteAll(m_fd, bytes.data(), bytes.size());
}

void ChildChannel::BeginMemoryWatch() {
    if (m_memLimitBytes <= 0) return;
    const long long rss = ReadResidentFigures().rssBytes;
    Send(kWatchBegin, std::string(reinterpret_cast<const char*>(&rss), sizeof rss));
}

void ChildChannel::EndMemoryWatch(long long peakAddedBytes) {
    if (m_memLimitBytes <= 0) return;
    // The parent's readings are 10 ms apart: a peak between two of them is
    // caught here.
    if (peakAddedBytes > m_memLimitBytes) OutOfMemory();
    Send(kWatchEnd, "");
}

ChildOutcome RunInChild(const IsolationLimits& limits, const std::function<int(ChildChannel&)>& work,
                        const std::function<void(char, const std::string&)>& onMessage,
                        const std::atomic<bool>* stop) {
    ChildOutcome out;
    auto failed = [&out](const char* what) {
        out.end = ChildEnd::Crashed;
        out.state = std::string("crashed: ") + what + ": " + std::strerror(errno);
        return out;
    };
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return failed("no pipe");
    // The parent's stop request, seen by both processes.
    void* shared = mmap(nullptr, sizeof(std::atomic<bool>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        close(fds[0]);
        close(fds[1]);
        return failed("no shared page");
    }
    auto* childStop = new (shared) std::atomic<bool>(false);
    const long long memLimitBytes = limits.memLimitMB > 0 ? limits.memLimitMB * 1048576 : 0;
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        munmap(shared, sizeof(std::atomic<bool>));
        return failed("no process");
    }
    if (pid == 0) {
        close(fds[0]);
        // The child ends with the parent (a second Ctrl-C ends the parent at
        // once), and leaves Ctrl-C, SIGTERM and SIGHUP to it: a stop comes
        // through the flag.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        signal(SIGINT, SIG_IGN);
        // Told to end by a stop (SIGTERM from the parent): what it was
        // writing goes, nothing cut stays. Otherwise a SIGTERM or SIGHUP to
        // the whole group is the parent's to turn into a stop.
        signal(SIGTERM, limits.stopEndsChild ? &EndOnStop : SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
        std::set_new_handler(&OutOfMemory);
        ChildChannel channel(fds[1], childStop, memLimitBytes);
        // Nothing may leave this block but _exit: an exception unwinding past
        // it would run the parent's code in the child (in the desktop
        // application, the worker thread's end and its window toolkit).
        int status = kChildExceptionStatus;
        try {
            status = work(channel);
        } catch (const std::bad_alloc&) {
            status = kChildOutOfMemoryStatus;
        } catch (...) {
        }
        std::fflush(nullptr);
        _exit(status);
    }
    close(fds[1]);

    const auto started = std::chrono::steady_clock::now();
    auto msSince = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
    };
    std::string pending;
    bool timedOut = false, overLimit = false, stopped = false;
    std::chrono::steady_clock::time_point stopSent;
    long long watchBase = -1;  // the child's resident set when its watch began; -1: not watching
    for (;;) {
        const bool stopAsked = stop != nullptr && stop->load(std::memory_order_relaxed);
        if (stopAsked) childStop->store(true);
        if (stopAsked && limits.stopEndsChild) {
            if (!stopped) {
                stopped = true;
                stopSent = std::chrono::steady_clock::now();
                kill(pid, SIGTERM);
            } else if (msSince(stopSent) >= 500) {
                kill(pid, SIGKILL);
            }
        }
        int waitMs = stopped ? 20 : 100;
        if (limits.timeLimitSec > 0 && !stopped) {
            const long long leftMs = static_cast<long long>(limits.timeLimitSec) * 1000 - msSince(started);
            if (leftMs <= 0) {
                kill(pid, SIGKILL);
                timedOut = true;
                break;
            }
            if (leftMs < waitMs) waitMs = static_cast<int>(leftMs);
        }
        if (watchBase >= 0 && !stopped) {
            const long long rss = ReadResidentFiguresOf(pid).rssBytes;
            if (rss >= 0 && rss - watchBase > memLimitBytes) {
                kill(pid, SIGKILL);
                overLimit = true;
                break;
            }
            waitMs = std::min(waitMs, 10);
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char chunk[65536];
        const ssize_t got = read(fds[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the child is done (or gone)
        pending.append(chunk, static_cast<size_t>(got));
        // Whole messages go on as they come; a part waits for the rest.
        size_t at = 0;
        while (pending.size() - at >= 5) {
            uint32_t n = 0;
            std::memcpy(&n, pending.data() + at + 1, 4);
            if (pending.size() - at - 5 < n) break;
            const char tag = pending[at];
            if (tag == kWatchBegin && n == sizeof(long long)) {
                std::memcpy(&watchBase, pending.data() + at + 5, sizeof watchBase);
                if (watchBase < 0) watchBase = -1;
            } else if (tag == kWatchEnd) {
                watchBase = -1;
            } else {
                onMessage(tag, pending.substr(at + 5, n));
            }
            at += 5 + n;
        }
        pending.erase(0, at);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    munmap(shared, sizeof(std::atomic<bool>));

    const std::string outOfMemory =
        limits.memLimitMB > 0 ? "out of memory above " + std::to_string(limits.memLimitMB) + " MB" : "out of memory";
    if (stopped) {
        out.end = ChildEnd::Stopped;
        out.state = "stopped";
    } else if (timedOut) {
        out.end = ChildEnd::TimedOut;
        out.state = "timed out after " + std::to_string(limits.timeLimitSec) + " s";
    } else if (overLimit) {
        out.end = ChildEnd::OutOfMemory;
        out.state = outOfMemory;
    } else if (WIFSIGNALED(status)) {
        out.signal = WTERMSIG(status);
        out.end = ChildEnd::Crashed;
        out.state = "crashed: " + SignalName(out.signal);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kChildOutOfMemoryStatus) {
        out.exitStatus = kChildOutOfMemoryStatus;
        out.end = ChildEnd::OutOfMemory;
        out.state = outOfMemory;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kChildExceptionStatus) {
        out.exitStatus = kChildExceptionStatus;
        out.end = ChildEnd::Crashed;
        out.state = "crashed: uncaught exception";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        out.exitStatus = WEXITSTATUS(status);
        out.end = ChildEnd::Crashed;
        out.state = "crashed: exit status " + std::to_string(out.exitStatus);
    }
    return out;
}

std::string EncodeRun(const AlgorithmRun& r) {
    // Every field, in declaration order: a field added to AlgorithmRun and
    // left out here shows in the round-trip test.
    Writer w;
    w.Put(r.id);
    w.Put(r.name);
    w.Put(r.patternNum);
    w.Put(r.initTime);
    w.Put(r.speed);
    w.Put(r.memoryBytes);
    w.Put(r.memoryMB);
    w.Put(r.measuredMB);
    w.Put(r.matchCount);
    w.Put(r.bytesScanned);
    w.Put(r.scanTimesMs);
    w.Put(r.resultFile);
    w.Put(r.scanNs);
    w.Put(r.medianMBs);
    w.Put(r.minMBs);
    w.Put(r.maxMBs);
    w.Put(r.rsdPct);
    w.Put(r.rank);
    w.Put(r.relativeSpeed);
    w.Put(r.medianCiLo);
    w.Put(r.medianCiHi);
    w.Put(r.ratioCiLo);
    w.Put(r.ratioCiHi);
    w.Put(r.outlierPasses);
    w.Put(r.state);
    w.Put(r.childFailed);
    w.Put(r.refused);
    w.Put(r.checked);
    w.Put(r.checkedPasses);
    w.Put(r.failedChecks);
    w.Put(r.worst);
    return w.out;
}

bool DecodeRun(const std::string& bytes, AlgorithmRun& r) {
    Reader in(bytes);
    return in.Get(r.id) && in.Get(r.name) && in.Get(r.patternNum) && in.Get(r.initTime) && in.Get(r.speed) &&
           in.Get(r.memoryBytes) && in.Get(r.memoryMB) && in.Get(r.measuredMB) && in.Get(r.matchCount) &&
           in.Get(r.bytesScanned) && in.Get(r.scanTimesMs) && in.Get(r.resultFile) && in.Get(r.scanNs) &&
           in.Get(r.medianMBs) && in.Get(r.minMBs) && in.Get(r.maxMBs) && in.Get(r.rsdPct) && in.Get(r.rank) &&
           in.Get(r.relativeSpeed) && in.Get(r.medianCiLo) && in.Get(r.medianCiHi) && in.Get(r.ratioCiLo) &&
           in.Get(r.ratioCiHi) && in.Get(r.outlierPasses) && in.Get(r.state) && in.Get(r.childFailed) && in.Get(r.refused) && in.Get(r.checked) &&
           in.Get(r.checkedPasses) && in.Get(r.failedChecks) && in.Get(r.worst) && in.Done();
}
