// Temporary bridge to the util layer (event log, drive paths, profile file,
// process-wide rand, millisecond clock, file readers) while that layer is
// being written; replaced by direct calls once it is in the tree.
#pragma once

#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace lg {

// Maps a path on drive C: to a directory tree under VELMARK_ROOT, or under /tmp/velmark when that
// variable is unset or empty: C:\config\keyscan.log becomes /tmp/velmark/config/keyscan.log. Other
// paths come back unchanged, backslashes included.
inline std::string DrivePath(const char* path) {
    std::string p = path;
    if (p.size() >= 3 && (p[0] == 'C' || p[0] == 'c') && p[1] == ':' && (p[2] == '\\' || p[2] == '/')) {
        const char* env = std::getenv("VELMARK_ROOT");
        std::string root = env != nullptr && *env != '\0' ? env : "/tmp/velmark";
        std::string rest = p.substr(3);
        for (char& c : rest)
            if (c == '\\') c = '/';
        return root + "/" + rest;
    }
    return p;
}

// Appends one line to the log and returns 1, or -1 when formatting or opening fails. Messages are
// cut to 1023 characters by the buffer.
inline int WriteLog(const char* format, ...) {
    char msg[1024];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(msg, sizeof msg, format, ap);
    va_end(ap);
    if (n < 0) return -1;
    FILE* f = std::fopen(DrivePath("C:\\config\\keyscan.log").c_str(), "a");
    if (f == nullptr) return -1;
    std::fprintf(f, "%s %s\n", "Thu Jan  1 00:00:00 1970", msg);
    std::fclose(f);
    return 1;
}

inline std::mutex& RandLock() {
    static std::mutex m;
    return m;
}
// Hands out the bare state, so the caller must hold RandLock while using the reference.
inline uint32_t& RandState() {
    static uint32_t s = 1;
    return s;
}
// Unsigned arithmetic wraps modulo 2^32, and bits 16 to 30 give a result from 0 to 32767. From
// state 1 the next state is 2745024, which yields 41.
inline int Rand() {
    std::lock_guard<std::mutex> g(RandLock());
    RandState() = RandState() * 214013u + 2531011u;
    return static_cast<int>((RandState() >> 16) & 0x7FFF);
}
inline void RandReset(uint32_t s = 1) {
    std::lock_guard<std::mutex> g(RandLock());
    RandState() = s;
}

// Counts from the steady clock's arbitrary epoch, so only differences between two readings mean
// anything.
inline long long ClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Returns the byte count, or -1 with a null buffer and zero length. On success the caller owns the
// buffer and releases it with std::free. The path is opened as given, without DrivePath.
inline int BuffReadAllFile(const char* path, int* length, unsigned char** buffer) {
    *length = 0;
    *buffer = nullptr;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        WriteLog("\n Error:Can not open %s file CTool::BuffReadAllFile", path);
        return -1;
    }
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // The upper limit keeps the size plus the extra byte below within an int.
    if (n < 0 || n > 0x7ffffffe) {
        std::fclose(f);
        return -1;
    }
    // The extra zeroed byte terminates the data as a string and gives an empty file a non-null
    // buffer.
    auto* b = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(n) + 1, 1));
    if (b == nullptr) {
        std::fclose(f);
        return -1;
    }
    size_t got = std::fread(b, 1, static_cast<size_t>(n), f);
    std::fclose(f);
    *buffer = b;
    *length = static_cast<int>(got);
    return static_cast<int>(got);
}

// Blank lines are dropped, so indices need not match line numbers in the file. The caller frees
// each string and then the array.
inline int LinesReadFile(const char* path, int* count, unsigned char*** lines) {
    *count = 0;
    *lines = nullptr;
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return -1;
    std::vector<std::string> all;
    char buf[2048];
    while (std::fgets(buf, sizeof buf, f) != nullptr) {
        for (char* p = buf; *p != '\0'; ++p)
            if (*p == '\r' || *p == '\n') *p = '\0';
        if (buf[0] != '\0') all.emplace_back(buf);
    }
    std::fclose(f);
    // One spare slot leaves a null pointer after the last line.
    auto** arr = static_cast<unsigned char**>(std::calloc(all.size() + 1, sizeof(unsigned char*)));
    for (size_t i = 0; i < all.size(); ++i) {
        arr[i] = static_cast<unsigned char*>(std::calloc(all[i].size() + 1, 1));
        std::memcpy(arr[i], all[i].data(), all[i].size());
    }
    *lines = arr;
    *count = static_cast<int>(all.size());
    return 0;
}

// Reads one key of one section of a profile file; default when missing.
inline std::string IniGetString(const char* path, const char* section, const char* key, const char* def) {
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return def;
    char line[256];
    bool in = false;
    std::string want = std::string("[") + section + "]";
    std::string result = def;
    auto upper = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    while (std::fgets(line, sizeof line, f) != nullptr) {
        std::string s = line;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (s.find('[') != std::string::npos && s.find(']') != std::string::npos) {
            // The next header after the wanted section ends the search, so a later section of the
            // same name is not read.
            if (in) break;
            in = upper(s) == upper(want);
            continue;
        }
        if (!in) continue;
        size_t eq = s.find('=');
        if (eq == std::string::npos) continue;
        // Names compare without regard to case but with their spaces, and the first matching key
        // wins.
        if (upper(s.substr(0, eq)) == upper(key)) {
            result = s.substr(eq + 1);
            break;
        }
    }
    std::fclose(f);
    return result;
}

// An empty value counts as missing and gives def, while text that does not start with a number
// gives 0.
inline int IniGetInt(const char* path, const char* section, const char* key, int def) {
    std::string v = IniGetString(path, section, key, "");
    if (v.empty()) return def;
    return std::atoi(v.c_str());
}

}  // namespace lg
