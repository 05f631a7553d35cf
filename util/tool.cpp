/*
 * Converts between bytes and their 0xNN text, hands out malloc'ed buffers, and reads, opens and
 * clears files and folders. BuffReadAllFile, LinesReadFile and ReadWholeFile open through
 * OpenRegularFile, which refuses whatever is not a regular file; OpenOwnFile creates files and
 * does not follow a link in the last path part. ResetDir is RemoveOwnFiles with a filter that
 * accepts each name, and RemoveOwnFiles first goes through MakeOwnDir and MakeDir. Buffers handed
 * out belong to the caller, who gives them back through BuffFree or BuffArrayFree.
 */
#include "util/tool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "util/write_log.h"

namespace {

// Digit value of every byte; anything that is not a hex digit (the space and
// the terminator included) counts as 0, so a malformed escape still decodes.
struct DigitTable {
    unsigned char v[256];
    DigitTable() {
        std::memset(v, 0, sizeof v);
        for (int c = '0'; c <= '9'; ++c) v[c] = static_cast<unsigned char>(c - '0');
        for (int c = 'a'; c <= 'f'; ++c) v[c] = static_cast<unsigned char>(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; ++c) v[c] = static_cast<unsigned char>(c - 'A' + 10);
    }
};

const DigitTable& Digits() {
    static const DigitTable table;
    return table;
}

// What a file that is not a regular one is, as the refusals word it.
std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder, not a file";
    const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                       : S_ISLNK(mode)  ? "a symbolic link"
                                        : "a special file";
    return std::string(kind) + ", not a regular file";
}

std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace

// Decodes each 0xNN escape to one byte and copies other characters as they are: "0x41b" gives the
// bytes 0x41 and 'b'. The result is never longer than the text, so strlen(text) bytes are enough
// for out; no terminator is added, and the count is returned.
int CTool::HexStrToBuff(const char* text, unsigned char* out) {
    const unsigned char* d = Digits().v;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    const size_t n = std::strlen(text);
    int written = 0;
    size_t k = 0;
    while (k < n) {
        if (t[k] == '0' && (t[k + 1] == 'x' || t[k + 1] == 'X')) {
            // A digit position at or past the terminator counts as 0 and is
            // never read, so a cut escape cannot run past the text.
            unsigned hi = (k + 2 < n) ? d[t[k + 2]] : 0;
            unsigned lo = (k + 3 < n) ? d[t[k + 3]] : 0;
            // For the cut escape "0x4" n is 3: hi is 4, lo is 0, the byte is 0x40, and k becomes
            // 4, which ends the loop.
            out[written++] = static_cast<unsigned char>(16 * hi + lo);
            k += 4;
        } else {
            out[written++] = t[k];
            k += 1;
        }
    }
    return written;
}

// Writes four characters for each byte and a terminator, so out needs 4 * len + 1 bytes. The bytes
// 0x0A 0xFF become "0x0a0xff", which HexStrToBuff turns back; a len of 0 gives an empty string.
int CTool::BuffToHexStr(const unsigned char* bytes, int len, char* out) {
    static const char hex[] = "0123456789abcdef";
    char* p = out;
    for (int i = 0; i < len; ++i) {
        *p++ = '0';
        *p++ = 'x';
        *p++ = hex[bytes[i] >> 4];
        *p++ = hex[bytes[i] & 15];
    }
    *p = '\0';
    return 1;
}

// Frees the first count buffers and then the array itself, so all of them must come from malloc or
// calloc; a null entry does no harm. LinesReadFile also uses it to undo a half-built array.
int CTool::BuffArrayFree(int count, unsigned char** buffers) {
    if (buffers == nullptr) return -1;
    for (int i = 0; i < count; ++i) std::free(buffers[i]);
    std::free(buffers);
    return 1;
}

int CTool::BuffFree(void* buffer) {
    if (buffer == nullptr) return -1;
    std::free(buffer);
    return 1;
}

unsigned char* CTool::BuffCopy(const unsigned char* bytes, int len) {
    if (bytes == nullptr || len < 0) return nullptr;
    // The extra byte takes a terminator, so the copy can be read as text and a len of 0 still asks
    // for one byte.
    auto* p = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(len) + 1));
    if (p == nullptr) return nullptr;
    if (len > 0) std::memcpy(p, bytes, static_cast<size_t>(len));
    p[len] = 0;
    return p;
}

// ---- files and folders ----


int CTool::BuffReadAllFile(const char* path, int* length, unsigned char** buffer) {
    if (length != nullptr) *length = 0;
    if (buffer != nullptr) *buffer = nullptr;
    if (path == nullptr || length == nullptr || buffer == nullptr) return -1;
    // A FIFO would block the open and a device never ends: neither is read.
    const int fd = OpenRegularFile(path);
    // fdopen takes over the descriptor, and fclose then closes both; when fdopen fails the
    // descriptor still has to be closed here.
    FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (f == nullptr) {
        if (fd >= 0) close(fd);
        WriteLog("\n Error:Can not open %s file CTool::BuffReadAllFile", path);
        return -1;
    }
    // 64-bit seek: a file past 2 GiB cannot be handed out with an int length,
    // so it is refused instead of being cut or overrunning.
    if (fseeko(f, 0, SEEK_END) != 0) {
        std::fclose(f);
        return -1;
    }
    const off_t end = ftello(f);
    if (end < 0 || end >= INT_MAX || fseeko(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return -1;
    }
    const size_t n = static_cast<size_t>(end);
    auto* p = static_cast<unsigned char*>(std::malloc(n + 1));
    if (p == nullptr) {
        std::fclose(f);
        return -1;
    }
    const size_t got = std::fread(p, 1, n, f);
    std::fclose(f);
    p[got] = 0;  // a file that shrank meanwhile yields what was read
    *buffer = p;
    *length = static_cast<int>(got);
    return static_cast<int>(got);
}

// Collects the non-empty lines first and allocates the array once their number is known. Success
// is 0, not the number of lines, which goes to *count; an empty file gives a count of 0 and a
// non-null array that still has to be freed.
int CTool::LinesReadFile(const char* path, int* count, unsigned char*** lines) {
    if (count != nullptr) *count = 0;
    if (lines != nullptr) *lines = nullptr;
    if (path == nullptr || count == nullptr || lines == nullptr) return -1;
    const int fd = OpenRegularFile(path);
    FILE* f = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (f == nullptr) {
        if (fd >= 0) close(fd);
        WriteLog("\nError:Can not open %s file CTool::LinesReadFile", path);
        return -1;
    }
    std::vector<std::string> entries;
    char line[2048];
    try {
        for (;;) {
            std::memset(line, 0, sizeof line);
            // fgets takes at most 2047 characters, so a longer line becomes several entries: 3000
            // characters give one of 2047 and one of 953.
            if (std::fgets(line, sizeof line, f) == nullptr) break;
            // The line ends at its first CR or LF (or at a 0 byte in it).
            const size_t n = std::strcspn(line, "\r\n");
            if (n > 0) entries.emplace_back(line, n);
        }
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        return -1;
    }
    std::fclose(f);

    const size_t total = entries.size();
    // calloc may return null for zero elements, which would look like running out of memory, so at
    // least one slot is asked for.
    auto** arr = static_cast<unsigned char**>(std::calloc(total > 0 ? total : 1, sizeof(unsigned char*)));
    if (arr == nullptr) return -1;
    for (size_t i = 0; i < total; ++i) {
        arr[i] = static_cast<unsigned char*>(std::calloc(entries[i].size() + 1, 1));
        if (arr[i] == nullptr) {
            BuffArrayFree(static_cast<int>(i), arr);
            return -1;
        }
        std::memcpy(arr[i], entries[i].data(), entries[i].size());
    }
    *lines = arr;
    *count = static_cast<int>(total);
    return 0;
}

bool CTool::FileExists(const char* path) { return path != nullptr && FileReadProblem(path).empty(); }

std::string CTool::NotRegularCause(unsigned mode) { return KindOf(static_cast<mode_t>(mode)); }

std::string CTool::FileReadProblem(const char* path) {
    if (path == nullptr || *path == '\0') return "no file name given";
    struct stat st {};
    // stat comes first so that a FIFO or a device is named without being opened; the open below
    // then shows whether the file may be read. An empty answer means that it could be opened.
    if (stat(path, &st) != 0) return ErrorText(errno);
    if (!S_ISREG(st.st_mode)) return KindOf(st.st_mode);
    std::string cause;
    const int fd = OpenRegularFile(path, &cause);
    if (fd >= 0) close(fd);
    return cause;
}

int CTool::OpenRegularFile(const char* path, std::string* cause) {
    auto fail = [cause](const std::string& why) {
        if (cause != nullptr) *cause = why;
        return -1;
    };
    if (path == nullptr || *path == '\0') return fail("no file name given");
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and
    // is then refused for what it is.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(ErrorText(errno));
    struct stat st {};
    // The type is checked on the open descriptor, not on the path, so the answer holds for the
    // very file that is returned even if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const std::string why = S_ISREG(st.st_mode) ? ErrorText(errno) : KindOf(st.st_mode);
        close(fd);
        return fail(why);
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (cause != nullptr) cause->clear();
    return fd;
}

// Reads in chunks of 64 KiB. The size is tested before reading and again before each append, so
// out never grows past maxBytes, and a failure leaves it empty. Returns 1 on success, an empty
// file included, else -1.
int CTool::ReadWholeFile(const char* path, size_t maxBytes, std::string& out, std::string* error) {
    out.clear();
    const std::string name = path != nullptr ? path : "";
    auto fail = [&](const std::string& why) {
        out.clear();
        if (error != nullptr) *error = name + ": " + why;
        return -1;
    };
    std::string cause;
    const int fd = OpenRegularFile(path, &cause);
    if (fd < 0) return fail(cause);
    struct stat st {};
    const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes";
    if (fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_size) > maxBytes) {
        close(fd);
        return fail(tooLarge);
    }
    try {
        char chunk[65536];
        for (;;) {
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                const int e = errno;
                close(fd);
                return fail(ErrorText(e));
            }
            if (got == 0) break;
            // A file that grows while it is read is still held to the bound.
            if (out.size() + static_cast<size_t>(got) > maxBytes) {
                close(fd);
                return fail(tooLarge);
            }
            out.append(chunk, static_cast<size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        close(fd);
        return fail("out of memory");
    }
    close(fd);
    if (error != nullptr) error->clear();
    return 1;
}

// flags brings the access mode; creating the file and refusing a link in the last path part are
// added here. The caller closes the descriptor returned.
int CTool::OpenOwnFile(const char* path, int flags, std::string* error) {
    const std::string name = path != nullptr ? path : "";
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = name + ": " + why;
        return -1;
    };
    if (name.empty()) return fail("no file name given");
    // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting.
    const int all = flags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = open(path, all, 0666);
    // O_NOFOLLOW makes open fail with ELOOP on a link, but a loop among the parent folders gives
    // the same error, so lstat confirms the link before it is removed.
    if (fd < 0 && errno == ELOOP) {
        struct stat st {};
        // The link goes, not what it points to, and a file of the bench's
        // own takes its place (another thread of this run may have removed
        // the link first).
        if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
            unlink(path);
            fd = open(path, all, 0666);
        }
    }
    if (fd < 0) {
        const int e = errno;
        struct stat st {};
        if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) return fail(KindOf(st.st_mode));
        return fail(ErrorText(e));
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const std::string why = S_ISREG(st.st_mode) ? ErrorText(errno) : KindOf(st.st_mode);
        close(fd);
        return fail(why);
    }
    const int now = fcntl(fd, F_GETFL);
    if (now >= 0) fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
    if (error != nullptr) error->clear();
    return fd;
}

bool CTool::DirExists(const char* folder) {
    if (folder == nullptr || *folder == '\0') return false;
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec);
}

long long CTool::FileLength(const char* path) {
    // Measured without opening: a FIFO would block the open, and neither it
    // nor a device has a length to give.
    if (path == nullptr) return -1;
    struct stat st {};
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

// Returns 1 whatever happened; a caller who needs the outcome passes error to the other overload.
int CTool::ResetDir(const char* folder) {
    ResetDir(folder, nullptr);
    return 1;
}

int CTool::ResetDir(const char* folder, std::string* error) {
    if (folder == nullptr || *folder == '\0') {
        if (error != nullptr) *error = "no folder name given";
        return error != nullptr ? -1 : 1;
    }
    std::string ignored;
    return RemoveOwnFiles(folder, [](std::string_view) { return true; }, error != nullptr ? error : &ignored);
}

// Deletes the entries of folder that own accepts, creating the folder when it is missing.
// Subfolders are neither entered nor removed. A failed removal does not stop the loop: the first
// failure is kept for error, the remaining entries are still tried, and the result is 1 only when
// nothing failed.
int CTool::RemoveOwnFiles(const char* folder, const std::function<bool(std::string_view name)>& own,
                          std::string* error) {
    std::string first;
    auto fail = [&](const std::string& path, const std::string& cause) {
        if (first.empty()) first = path + ": " + cause;
    };
    if (folder == nullptr || *folder == '\0') {
        if (error != nullptr) *error = "no folder name given";
        return -1;
    }
    std::string made;
    if (MakeOwnDir(folder, &made) < 0) {
        if (error != nullptr) *error = made;
        return -1;
    }
    // Opened without following a link, and every entry removed relative to
    // that very folder: a link swapped in meanwhile is not followed either.
    const int dfd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = dfd >= 0 ? fdopendir(dfd) : nullptr;
    if (dir == nullptr) {
        fail(folder, ErrorText(errno));
        // fdopendir did not take the descriptor over, so it is closed here; in the other branch
        // closedir closes it.
        if (dfd >= 0) close(dfd);
    } else {
        const std::string prefix = std::string(folder) + (folder[std::strlen(folder) - 1] == '/' ? "" : "/");
        // readdir returns null both at the end and on an error; errno, zeroed beforehand, tells
        // the two apart after the loop.
        errno = 0;
        while (dirent* e = readdir(dir)) {
            const std::string_view name(e->d_name);
            if (name == "." || name == ".." || !own(name)) continue;
            struct stat st {};
            // The entry itself is looked at, not a link's target, so a link to a folder does not
            // count as a folder: the link is removed and its target stays.
            if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) continue;
            // ENOENT means that the entry is already gone, which is the result wanted.
            if (unlinkat(dfd, e->d_name, 0) != 0 && errno != ENOENT) fail(prefix + e->d_name, ErrorText(errno));
            errno = 0;
        }
        if (errno != 0) fail(folder, ErrorText(errno));
        closedir(dir);
    }
    if (error != nullptr) *error = first;
    return first.empty() ? 1 : -1;
}

int CTool::MakeOwnDir(const char* folder, std::string* error) {
    struct stat st {};
    // lstat sees the link itself, while the checks in MakeDir follow it and would accept a link to
    // a folder. A missing folder passes this test and is created below.
    if (folder != nullptr && lstat(folder, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (error != nullptr)
            *error = std::string(folder) +
                     ": a symbolic link, not a folder: the bench writes and deletes only in folders of its own";
        return -1;
    }
    return MakeDir(folder, error);
}

int CTool::MakeDir(const char* folder, std::string* error) {
    namespace fs = std::filesystem;
    if (folder == nullptr || *folder == '\0') {
        if (error != nullptr) *error = "no folder name given";
        return -1;
    }
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return 1;
    fs::create_directories(folder, ec);
    if (!ec && fs::is_directory(folder, ec)) return 1;
    // Name the part of the path that is in the way, when one is.
    std::string cause = ec ? ec.message() : std::string("cannot be created");
    // With a file at /a/f and "/a/f/b/c" asked for, the walk finds nothing at /a/f/b, names /a/f
    // as the obstacle, and passes over /a because it is a folder.
    for (fs::path p = fs::path(folder).parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
        std::error_code e2;
        const fs::file_status st = fs::status(p, e2);
        if (fs::exists(st) && !fs::is_directory(st)) cause = p.string() + " is not a folder";
    }
    {
        std::error_code e2;
        if (fs::exists(folder, e2) && !fs::is_directory(folder, e2)) cause = "a file, not a folder";
    }
    if (error != nullptr) *error = std::string(folder) + ": " + cause;
    return -1;
}
