#include "util/drive_paths.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

// COM's worker threads log while the main thread may read the root, so the
// override is read and written under a lock.
std::mutex& RootLock() {
    static std::mutex m;
    return m;
}

std::string& RootOverride() {
    static std::string root;
    return root;
}

bool IsDrivePrefix(std::string_view p) {
    return p.size() >= 2 && (p[0] == 'C' || p[0] == 'c') && p[1] == ':' &&
           (p.size() == 2 || p[2] == '\\' || p[2] == '/');
}

}  // namespace

void SetDriveRoot(const std::string& root) {
    std::lock_guard<std::mutex> g(RootLock());
    RootOverride() = root;
}

std::string DefaultDriveRoot() {
    const char* env = std::getenv("VELMARK_ROOT");
    if (env != nullptr && *env != '\0') return env;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && *xdg != '\0') return std::string(xdg) + "/velmark";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && *home != '\0' ? home : ".") + "/.local/share/velmark";
}

std::string DriveRoot() {
    {
        std::lock_guard<std::mutex> g(RootLock());
        if (!RootOverride().empty()) return RootOverride();
    }
    return DefaultDriveRoot();
}

std::string DrivePath(std::string_view path) {
    if (!IsDrivePrefix(path)) return std::string(path);
    std::string out = DriveRoot();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    std::string_view rest = path.substr(2);
    while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.remove_prefix(1);
    if (rest.empty()) return out;
    out += '/';
    for (char c : rest) out += (c == '\\') ? '/' : c;
    return out;
}

namespace {

// The folder resolved as far as it exists, so that "root/../root" and a link
// to the root compare equal to the root.
std::string Resolved(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (ec) return path;
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Whether the resolved folder in is top or lies below it.
bool Within(const std::string& in, const std::string& top) {
    return in == top || (in.size() > top.size() && in.compare(0, top.size(), top) == 0 &&
                         (top == "/" || in[top.size()] == '/'));
}

}  // namespace

bool IsUnderDriveRoot(const std::string& path) {
    if (path.empty()) return false;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return Within(Resolved(folder), Resolved(DriveRoot()));
}

bool LiesIn(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    const std::string in = Resolved(path);
    const std::string top = Resolved(folder);
    return in != top && Within(in, top);
}
