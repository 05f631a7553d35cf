// Threads as COM's scan starts and joins them: a handle that is null when
// the thread did not start, so that a failure to start is a value, not an
// exception crossing a matcher's Scan.
#pragma once

typedef void* ThreadHandle;
typedef unsigned (*ThreadProc)(void* arg);
ThreadHandle StartThread(ThreadProc fn, void* arg);
int WaitThread(ThreadHandle handle);
int CloseThread(ThreadHandle handle);
