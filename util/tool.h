// CTool: static helpers shared by every subsystem: pattern texts, heap
// buffers, files and folders. Buffers handed out here travel with their length
// and are released with BuffFree / BuffArrayFree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CTool {
public:
    // Decodes a NUL-terminated pattern text: "0x"/"0X" plus two characters is
    // one byte, any other byte stands for itself. out must hold strlen(text)
    // bytes. Returns the number of bytes written (never more than strlen).
    static int HexStrToBuff(const char* text, unsigned char* out);
    // Writes each byte as "0x" plus two lower-case hex digits, then a NUL.
    // out must hold 4 * len + 1 characters. Returns 1.
    static int BuffToHexStr(const unsigned char* bytes, int len, char* out);
    // Frees the first count non-null buffers and the array. -1 for a null array.
    static int BuffArrayFree(int count, unsigned char** buffers);
    // Frees one buffer. -1 for null.
    static int BuffFree(void* buffer);
    // A private copy of len bytes plus a terminating 0 (len + 1 bytes), or
    // null for a null source, a negative length or a failed allocation.
    // Release with BuffFree.
    static unsigned char* BuffCopy(const unsigned char* bytes, int len);

    // Files and folders. Paths are this system's paths (drive-C names are
    // placed by DrivePath before they get here); nothing reaches a shell.

    // Reads the whole file into a new buffer of length + 1 bytes whose last
    // byte is 0. Returns the length, or -1 (an open failure is logged) when
    // the file cannot be read, is too large for an int length, or the buffer
    // cannot be allocated. *length is 0 and *buffer null after a failure.
    static int BuffReadAllFile(const char* path, int* length, unsigned char** buffer);
    // Reads a text file as its non-empty lines, without CR or LF; a line
    // longer than 2,047 characters arrives as several entries. Returns 0 with
    // *count entries in *lines (free with BuffArrayFree, also when *count is
    // 0), or -1 (logged) when the file cannot be opened or memory runs out.
    static int LinesReadFile(const char* path, int* count, unsigned char*** lines);
    // True if path names a regular file that can be opened for reading. A
    // folder, a device or a FIFO does not count: reading one never ends or
    // blocks.
    static bool FileExists(const char* path);
    // Why path cannot be read as a regular file, as a short cause ("No such
    // file or directory", "Permission denied", "a FIFO, not a regular file",
    // ...), or "" when it can. Never opens anything that could block.
    static std::string FileReadProblem(const char* path);
    // What a file of st_mode mode that is not a regular file is, as the
    // refusals word it ("a FIFO, not a regular file", "a folder, not a file").
    static std::string NotRegularCause(unsigned mode);
    // Opens path for reading only if it is a regular file, judged on what
    // was opened (a file swapped for a FIFO after a check cannot block the
    // open, a device cannot stream forever). The descriptor (blocking,
    // close-on-exec), or -1 with *cause (when given) set as FileReadProblem
    // words it.
    static int OpenRegularFile(const char* path, std::string* cause = nullptr);
    // Reads the whole of a regular file of at most maxBytes into out: 1, or
    // -1 with *error (when given) set to "PATH: cause" (a special file, a
    // file larger than maxBytes, a read error, no memory).
    static int ReadWholeFile(const char* path, size_t maxBytes, std::string& out, std::string* error = nullptr);
    // Opens a file of the bench's own for writing with open's flags
    // (O_WRONLY or O_RDWR, O_APPEND, O_TRUNC) without following a link: a
    // symbolic link in its place is removed and a file made instead, so that
    // nothing outside the root is written through it (a dangling one
    // creates nothing elsewhere either). Anything but a regular file (a
    // FIFO, a device, a folder) is refused without blocking. The descriptor,
    // or -1 with *error (when given) set to "PATH: cause".
    static int OpenOwnFile(const char* path, int flags, std::string* error = nullptr);
    // True if folder names an existing folder.
    static bool DirExists(const char* folder);
    // The file's length in bytes (64-bit: data files may pass 2 GiB), or -1
    // when it is missing or not a regular file (a pipe has no length).
    static long long FileLength(const char* path);
    // Deletes every file directly inside folder (sub-folders stay) and
    // creates the folder, with its parents, when it is missing. Failures are
    // not reported. Returns 1.
    static int ResetDir(const char* folder);
    // The same, reporting: 1, or -1 with *error set to "PATH: cause" for the
    // first file that could not be deleted or the folder that could not be
    // listed or created (the other files are still deleted).
    static int ResetDir(const char* folder, std::string* error);
    // Deletes the entries directly inside folder whose names own() accepts
    // (folders among them stay) and creates the folder when it is missing.
    // The folder is opened without following a link: one that is a
    // symbolic link is refused, so that nothing it points to is deleted.
    // 1, or -1 with *error (when given) set to "PATH: cause" for the first
    // failure (the other entries are still deleted).
    static int RemoveOwnFiles(const char* folder, const std::function<bool(std::string_view name)>& own,
                              std::string* error = nullptr);
    // Creates folder with its parents when it is missing. 1, or -1 with
    // *error set to "PATH: cause".
    static int MakeDir(const char* folder, std::string* error);
    // MakeDir for a folder of the bench's own under the root: a symbolic
    // link in its place is refused with its path, since what the bench
    // writes and deletes there would land wherever the link points.
    static int MakeOwnDir(const char* folder, std::string* error);
};
