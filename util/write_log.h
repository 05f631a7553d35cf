// WriteLog: appends one time-stamped line to the event log
// "C:\config\keyscan.log" (placed through DrivePath). The line is the ctime
// text of the local time without its line feed, one space, the message and a
// line feed. The message is formatted like printf into 1,024 characters
// (longer messages are cut, never overrun). The file is opened and closed on
// every call, without a lock: concurrent callers each append whole writes.
// A symbolic link in the log's place is replaced by a file, and a log that is
// not a regular file (a FIFO) is not written. Returns 1, or -1 when the
// message cannot be formatted or the file cannot be opened (a missing config
// folder is not created).
#pragma once

int WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
