// Files for tests: a fresh temporary folder that stands for "C:\" for the
// length of a test (so no test ever touches the user's own root), and whole
// files read and written as bytes.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "util/drive_paths.h"

class TempRoot {
public:
    TempRoot() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velmark-test-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        path_ = made != nullptr ? made : tmpl;
        // Both the override and the environment, so code that reads either
        // (the windows, a child process) lands here.
        const char* env = std::getenv("VELMARK_ROOT");
        savedEnv_ = env != nullptr ? std::optional<std::string>(env) : std::nullopt;
        setenv("VELMARK_ROOT", path_.c_str(), 1);
        SetDriveRoot(path_);
    }
    ~TempRoot() {
        SetDriveRoot("");
        if (savedEnv_)
            setenv("VELMARK_ROOT", savedEnv_->c_str(), 1);
        else
            unsetenv("VELMARK_ROOT");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

private:
    std::string path_;
    std::optional<std::string> savedEnv_;
};

// A temporary folder outside any root, for what must stay untouched: the
// victims that links inside a root point to.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velmark-outside-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        path_ = made != nullptr ? made : tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

private:
    std::string path_;
};

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How often needle occurs in hay, overlapping occurrences included.
inline size_t CountOf(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}
