// Pinning the run to one logical processor (--cpu N), so that the scheduler
// does not move a timed pass between cores (and their caches) halfway. The
// process's affinity is set before the test; the isolated children inherit
// it. The JSON file records the processor a run was pinned to.
#pragma once

#include <string>

// Pins the calling process to logical processor cpu. false with error
// ("--cpu N: cause") when it is not one this process may run on.
bool PinToCpu(int cpu, std::string& error);

// The only processor the process may run on, or -1 when it may run on
// several (not pinned) or the affinity cannot be read.
int PinnedCpu();
