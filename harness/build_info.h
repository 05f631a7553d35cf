// What this binary is: Velmark's version and the git commit it was built
// from (read at build time; "unknown" outside a checkout, "-dirty" appended
// when tracked files differed from that commit), and how it was compiled.
// The command line's --version and every JSON result file carry it, so
// results from different builds can be told apart.
#pragma once

struct BuildInfo {
    const char* version;          // the project's version, e.g. "1.0.0.1"
    const char* commit;           // full hash, or "unknown"
    const char* buildType;        // CMAKE_BUILD_TYPE, e.g. "Release"
    const char* compiler;         // compiler id and version as CMake found them
    const char* compilerVersion;  // the compiler's own version text
    const char* flags;            // C++ flags of the build type and the project's options
};

const BuildInfo& VelmarkBuild();
