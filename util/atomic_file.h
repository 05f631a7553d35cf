// Files that are never seen cut. Every file the bench writes (result files,
// CSV, JSON, SVG, the generated keyword and data files, the configuration
// files, reports) goes through CAtomicFile: the bytes go to a temporary file
// in the same folder, which is flushed and closed and only then renamed over
// the real name. An interrupt, a full disk or a failed write leaves the old
// file or the new one, never a cut one.
//
// Inside the root (IsUnderDriveRoot, util/drive_paths.h) every file is the
// bench's own and no link is followed: a symbolic link in the target's place
// is replaced by the new file (what it pointed to stays as it was), and a
// target that is not a regular file (a FIFO, a device) is refused. Outside
// the root, where only the files the user named are written, a target that
// is not a regular file (a terminal, /dev/stdout, a FIFO) cannot be replaced
// and is written directly, and a symbolic link to a regular file keeps its
// link while the file it points to is replaced.
//
// A temporary is named "." + the target's name + "." + six characters of
// [a-z0-9]; IsTemporaryName recognises one, so that a later run can remove
// what a killed one left (SIGKILL gives no chance to clean up).
//
// Errors name the path and the cause, as "PATH: cause", ready to show.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class CAtomicFile {
public:
    CAtomicFile() = default;
    // A file that was opened and not committed is abandoned.
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Starts writing path. False (with Error set) when the temporary file
    // cannot be created, for instance because the folder is missing.
    bool Open(const std::string& path);
    // The stream to write to between Open and Commit; binary, buffered.
    FILE* Stream() const { return m_file; }
    // Writes bytes; false (with Error set) on a short write.
    bool Write(std::string_view bytes);
    // Flushes and closes the temporary file and renames it over the target.
    // False (with Error set, the temporary removed, the target untouched) when
    // any of these fails or an earlier write did. With replace false an
    // existing target is kept and Commit fails with EEXIST's text.
    bool Commit(bool replace = true);
    // Flushes and closes the temporary without placing it: the bytes can be
    // read back from TempPath(), and Commit (or CommitPair) places them
    // later. False, with Error set and the temporary removed, as Commit.
    bool Finish();
    // The temporary being written ("" when the target is written directly).
    const std::string& TempPath() const { return m_temp; }
    // Places two files as one pair: both are finished, then renamed one after
    // the other with the stop signals (SIGINT, SIGTERM, SIGHUP) held back in
    // between, so that an interrupt leaves the old pair or the new one, never
    // one file of each. False when either could not be finished or placed
    // (the first one's Error names it, or else the second one's); only a
    // rename of the second failing right after the first succeeded (the disk
    // taken away between two renames in one folder) leaves the first placed.
    static bool CommitPair(CAtomicFile& first, CAtomicFile& second);
    // Removes the temporary file; the target stays as it was.
    void Abandon();

    // "PATH: cause" of the first failure, or "".
    const std::string& Error() const { return m_error; }
    const std::string& Path() const { return m_path; }

private:
    void Fail(const std::string& cause);
    void Close();

    std::string m_path;  // as given, for messages
    std::string m_target;  // the file that is replaced (a link resolved)
    std::string m_temp;    // "" when writing the target directly
    FILE* m_file = nullptr;
    bool m_finished = false;  // the temporary is complete and closed
    int m_slot = -1;  // entry in the table of pending temporaries
    std::string m_error;
};

// Writes bytes to path through CAtomicFile. True, or false with *error (when
// not null) set to "PATH: cause".
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// Whether entry is a temporary of CAtomicFile; *target (when given) is set
// to the name of the file it was to become (cut to 200 bytes, as the
// temporary's name holds it).
bool IsTemporaryName(std::string_view entry, std::string* target = nullptr);

// Removes every temporary file that is being written and not yet renamed.
// Async-signal-safe: meant for a handler that ends the process at once.
void RemovePendingTemporaries();

// The text of an errno value, as strerror gives it.
std::string ErrnoText(int error);
