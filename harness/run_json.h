// The JSON result file's parts that are not the run record itself: the
// machine, the build and the workload, so that files from different machines
// and builds can be set side by side (the report does). The writer itself is
// RunJson / WriteRunJson in run_record.h.
#pragma once

#include <string>

// The SHA-256 of a file's bytes as 64 lower-case hex digits; "" when the
// file cannot be read.
std::string FileSha256(const std::string& path);

// The version of the JSON file's layout, "format" in its "velmark" object.
// Raised when a key is renamed or removed or changes its meaning; new keys
// keep it.
inline constexpr int kRunJsonFormat = 1;
