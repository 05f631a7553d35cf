// One run per root at a time. Two runs on one root would read each other's
// generated files, empty each other's result folder and describe each other's
// workload; CRootLock keeps the second one out.
//
// The lock is an advisory flock on ROOT/.velmark.lock, a file of the root's
// own (never a link), holding the pid of the run that holds it so that a
// refusal can name it. The kernel drops the lock when the process ends,
// however it ends, so a killed run never leaves the root locked.
//
// A forked child (an isolated algorithm) shares the parent's lock; it must not
// release it, and Release never does for another process: it only closes its
// own descriptor.
#pragma once

#include <string>

class CRootLock {
public:
    CRootLock() = default;
    ~CRootLock() { Release(); }
    CRootLock(const CRootLock&) = delete;
    CRootLock& operator=(const CRootLock&) = delete;

    // Takes the lock of root, creating the folder when it is missing. True;
    // or false with *error (when given) set to the refusal: the root and the
    // pid of the run that holds it, "cannot create the folder PATH: cause",
    // or "PATH: cause" when the lock file cannot be made.
    bool Acquire(const std::string& root, std::string* error = nullptr);
    // Lets the lock go (a no-op when none is held).
    void Release();
    bool Held() const { return m_fd >= 0; }
    const std::string& Root() const { return m_root; }

    // The lock file of root.
    static std::string LockPath(const std::string& root);

private:
    int m_fd = -1;
    int m_pid = 0;  // the process that took it
    std::string m_root;
};
