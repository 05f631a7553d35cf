/*
 * The child caps its own address space and runs the work, and its exit status carries the verdict
 * back to the parent.
 */
#include "tests/support/address_limit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "harness/resident_memory.h"

bool AddressLimitWorks() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

int RunUnderAddressLimit(long long extraMB, const std::function<bool()>& work) {
    // Output still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const long long held = ReadResidentFigures().vmBytes;
        const rlimit cap{static_cast<rlim_t>(held + extraMB * 1048576), static_cast<rlim_t>(held + extraMB * 1048576)};
        // Status 3 stands apart from 0 and 1, so a cap that cannot be set comes back as -1.
        if (held < 0 || setrlimit(RLIMIT_AS, &cap) != 0) _exit(3);
        const bool ok = work();
        std::fflush(nullptr);
        // Unlike exit, _exit skips the atexit handlers inherited from the parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 0 ? 1 : WEXITSTATUS(status) == 1 ? 0 : -1;
}
