#include "util/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "util/drive_paths.h"
#include "util/tool.h"

namespace {

// Temporaries being written, so that a signal handler can remove them: a
// fixed table, since the handler may neither allocate nor lock. A slot is
// 0 free, 1 being filled, 2 holding a path.
constexpr int kSlots = 32;
constexpr size_t kSlotPath = 4096;
std::atomic<int> g_slotState[kSlots];
char g_slotPath[kSlots][kSlotPath];

int ClaimSlot(const std::string& path) {
    if (path.size() >= kSlotPath) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (g_slotState[i].compare_exchange_strong(expected, 1)) {
            std::memcpy(g_slotPath[i], path.c_str(), path.size() + 1);
            g_slotState[i].store(2);
            return i;
        }
    }
    return -1;  // a full table only loses the clean-up on a signal
}

void ReleaseSlot(int slot) {
    if (slot >= 0) g_slotState[slot].store(0);
}

constexpr size_t kSuffixLength = 6;
constexpr size_t kMaxBaseLength = 200;
const char kSuffixDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// Six characters that make a temporary's name unique enough; the name is
// created exclusively, so a clash only costs another try.
std::string RandomSuffix() {
    static std::atomic<unsigned long long> counter{0};
    unsigned long long v = static_cast<unsigned long long>(
                               std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           (static_cast<unsigned long long>(getpid()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
    std::string s;
    for (size_t i = 0; i < kSuffixLength; ++i) {
        s += kSuffixDigits[v % 36];
        v /= 36;
    }
    return s;
}

}  // namespace

std::string ErrnoText(int error) {
    char buf[256];
    // The GNU strerror_r returns the text (maybe not in buf).
    return strerror_r(error, buf, sizeof buf);
}

CAtomicFile::~CAtomicFile() { Abandon(); }

void CAtomicFile::Fail(const std::string& cause) {
    if (m_error.empty()) m_error = m_path + ": " + cause;
}

void CAtomicFile::Close() {
    if (m_file != nullptr) std::fclose(m_file);
    m_file = nullptr;
}

bool CAtomicFile::Open(const std::string& path) {
    Abandon();
    m_error.clear();
    m_path = path;
    m_target = path;
    m_temp.clear();
    m_finished = false;
    if (path.empty()) {
        Fail("no file name given");
        return false;
    }

    // The root's files are the bench's own: links there are not followed.
    const bool own = IsUnderDriveRoot(path);
    struct stat st {};
    bool exists = false;
    if (lstat(path.c_str(), &st) == 0) {
        exists = true;
        if (S_ISLNK(st.st_mode)) {
            if (own) {
                // The rename below puts the new file in the link's place.
                exists = false;
            } else if (stat(path.c_str(), &st) == 0) {
                // Follow the link: a regular file behind it is replaced
                // there, so the link stays.
                if (S_ISREG(st.st_mode)) {
                    char* real = realpath(path.c_str(), nullptr);
                    if (real != nullptr) {
                        m_target = real;
                        std::free(real);
                    }
                }
            } else {
                exists = false;  // a dangling link is replaced by the new file
            }
        }
    }

    if (exists && S_ISDIR(st.st_mode)) {
        Fail(ErrnoText(EISDIR));
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A FIFO or a device among the bench's own files would block or
        // swallow what is written: refused.
        if (own) {
            Fail(CTool::NotRegularCause(st.st_mode));
            return false;
        }
        // A terminal, a pipe or a device: nothing to replace, write into it.
        // O_NONBLOCK keeps a FIFO without a reader from hanging the open.
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            Fail(errno == ENXIO ? std::string("a FIFO without a reader") : ErrnoText(errno));
            return false;
        }
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        m_file = fdopen(fd, "wb");
        if (m_file == nullptr) {
            Fail(ErrnoText(errno));
            close(fd);
            return false;
        }
        return true;
    }

    const size_t slash = m_target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : m_target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
    // "." + name + ".XXXXXX" must still be a legal name.
    if (base.size() > kMaxBaseLength) base.resize(kMaxBaseLength);
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        m_temp = dir + "." + base + "." + RandomSuffix();
        fd = open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int e = errno;
        m_temp.clear();
        Fail(ErrnoText(e));
        return false;
    }
    // A file that is replaced keeps its permissions.
    if (exists) fchmod(fd, st.st_mode & 07777);
    m_slot = ClaimSlot(m_temp);
    m_file = fdopen(fd, "wb");
    if (m_file == nullptr) {
        Fail(ErrnoText(errno));
        close(fd);
        Abandon();
        return false;
    }
    return true;
}

bool CAtomicFile::Write(std::string_view bytes) {
    if (m_file == nullptr) {
        Fail("not open for writing");
        return false;
    }
    if (bytes.empty()) return true;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
        Fail(ErrnoText(errno));
        return false;
    }
    return true;
}

bool CAtomicFile::Finish() {
    if (m_finished) return m_error.empty();
    if (m_file == nullptr) {
        Fail("not open for writing");
        return false;
    }
    // A write error may have been set on the stream without a caller
    // checking each fprintf: it counts here, as does a failed Write.
    errno = 0;
    bool ok = m_error.empty() && std::fflush(m_file) == 0 && !std::ferror(m_file);
    int e = errno;
    if (std::fclose(m_file) != 0 && ok) {
        ok = false;
        e = errno;
    }
    m_file = nullptr;
    if (!ok) {
        Fail(ErrnoText(e != 0 ? e : EIO));  // keeps an earlier, more precise cause
        Abandon();
        return false;
    }
    m_finished = true;
    return true;
}

bool CAtomicFile::Commit(bool replace) {
    if (!Finish()) return false;
    m_finished = false;
    if (!m_temp.empty()) {
        // A hard link creates the name only when it is free; the temporary
        // name then goes.
        const bool placed = replace ? std::rename(m_temp.c_str(), m_target.c_str()) == 0
                                    : link(m_temp.c_str(), m_target.c_str()) == 0;
        if (!placed) {
            Fail(ErrnoText(errno));
            Abandon();
            return false;
        }
        if (!replace) unlink(m_temp.c_str());
        m_temp.clear();
        ReleaseSlot(m_slot);
        m_slot = -1;
    }
    return m_error.empty();
}

bool CAtomicFile::CommitPair(CAtomicFile& first, CAtomicFile& second) {
    if (!first.Finish() || !second.Finish()) {
        first.Abandon();
        second.Abandon();
        return false;
    }
    // A stop signal between the two renames would end the process with one
    // new file beside an old one: it waits until both are in place.
    sigset_t stops, before;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    const bool ok = first.Commit() && second.Commit();
    if (!ok) second.Abandon();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ok;
}

void CAtomicFile::Abandon() {
    Close();
    m_finished = false;
    if (!m_temp.empty()) unlink(m_temp.c_str());
    m_temp.clear();
    ReleaseSlot(m_slot);
    m_slot = -1;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
    CAtomicFile f;
    const bool ok = f.Open(path) && f.Write(bytes) && f.Commit();
    if (!ok && error != nullptr) *error = f.Error();
    if (ok && error != nullptr) error->clear();
    return ok;
}

bool IsTemporaryName(std::string_view entry, std::string* target) {
    // "." + name + "." + suffix, the name not empty.
    if (entry.size() < 1 + 1 + 1 + kSuffixLength || entry.front() != '.') return false;
    const size_t dot = entry.size() - kSuffixLength - 1;
    if (entry[dot] != '.') return false;
    for (size_t i = dot + 1; i < entry.size(); ++i)
        if (std::strchr(kSuffixDigits, entry[i]) == nullptr || entry[i] == '\0') return false;
    if (target != nullptr) target->assign(entry.substr(1, dot - 1));
    return true;
}

void RemovePendingTemporaries() {
    for (int i = 0; i < kSlots; ++i)
        if (g_slotState[i].load() == 2) unlink(g_slotPath[i]);
}
