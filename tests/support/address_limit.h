// Work under a cap on the address space, so that an allocation fails the way
// it does on a machine out of memory (std::bad_alloc, a null malloc) instead
// of succeeding on this one. The work runs in a forked child: the cap ends
// with it, and a crash or an abort shows as the child's end, not the test's.
#pragma once

#include <functional>

// Whether the cap can be set in this build: the sanitizers reserve terabytes
// of address space up front, which no cap leaves room for.
bool AddressLimitWorks();

// Runs work in a child whose address space may grow by extraMB beyond what
// it holds at the fork. 1 when work returned true, 0 when it returned false,
// -1 when the child ended otherwise (a signal, an abort, an exit of its own).
int RunUnderAddressLimit(long long extraMB, const std::function<bool()>& work);
