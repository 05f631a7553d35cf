#include "util/root_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/tool.h"

std::string CRootLock::LockPath(const std::string& root) {
    std::string dir = root;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "/.velmark.lock";
}

bool CRootLock::Acquire(const std::string& root, std::string* error) {
    Release();
    std::string why;
    if (CTool::MakeDir(root.c_str(), &why) < 0) {
        if (error != nullptr) *error = "cannot create the folder " + why;
        return false;
    }
    const std::string path = LockPath(root);
    const int fd = CTool::OpenOwnFile(path.c_str(), O_RDWR, &why);
    if (fd < 0) {
        if (error != nullptr) *error = why;
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        std::string holder;
        char text[32] = {};
        const ssize_t n = pread(fd, text, sizeof text - 1, 0);
        if (n > 0) holder = std::string(text, static_cast<size_t>(n)).substr(0, std::strcspn(text, "\n"));
        close(fd);
        if (error != nullptr) {
            if (e == EWOULDBLOCK)
                *error = root + " is in use by another run of the bench" +
                         (holder.empty() ? std::string() : " (pid " + holder + ")") +
                         ": one run per root at a time";
            else
                *error = path + ": " + std::strerror(e);
        }
        return false;
    }
    // The holder's pid, for the refusal of the next one.
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, pid.data(), pid.size(), 0);
    m_fd = fd;
    m_pid = getpid();
    m_root = root;
    return true;
}

void CRootLock::Release() {
    if (m_fd < 0) return;
    // Only the process that took the lock lets it go: a forked child closing
    // its copy leaves the parent's lock in place (closing never unlocks while
    // another descriptor of the same open file remains).
    if (getpid() == m_pid) flock(m_fd, LOCK_UN);
    close(m_fd);
    m_fd = -1;
    m_root.clear();
}
