#include "util/write_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "util/drive_paths.h"
#include "util/tool.h"

int WriteLog(const char* format, ...) {
    if (format == nullptr) return -1;
    char message[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (n < 0) return -1;

    const std::string path = LogFilePath();
    // Not through a link (the log stays inside the root) and never into a
    // FIFO, which would block the caller.
    const int fd = CTool::OpenOwnFile(path.c_str(), O_WRONLY | O_APPEND);
    FILE* f = fd >= 0 ? fdopen(fd, "a") : nullptr;
    if (f == nullptr) {
        if (fd >= 0) close(fd);
        return -1;
    }

    char stamp[128];
    std::time_t now = std::time(nullptr);
    if (ctime_r(&now, stamp) == nullptr) {
        stamp[0] = '\0';
    } else {
        const size_t len = std::strlen(stamp);
        if (len > 0) stamp[len - 1] = '\0';  // ctime's own line feed
    }
    std::fprintf(f, "%s %s\n", stamp, message);
    std::fclose(f);
    return 1;
}
