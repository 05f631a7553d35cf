# Run at every build (cmake -P): writes the build-info source with the git
# commit of the source tree, and rewrites it only when its text changed, so an
# unchanged commit costs no recompilation. Inputs as -D: SRC (source tree),
# OUT (file to write), VERSION, BUILD_TYPE, COMPILER, FLAGS.
set(commit "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse HEAD WORKING_DIRECTORY "${SRC}"
                  OUTPUT_VARIABLE head RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0 AND head)
    set(commit "${head}")
    # Tracked files changed since that commit: the binary is not that commit.
    execute_process(COMMAND "${GIT_EXECUTABLE}" diff --quiet HEAD -- WORKING_DIRECTORY "${SRC}"
                    RESULT_VARIABLE dirty ERROR_QUIET)
    if(NOT dirty EQUAL 0)
      string(APPEND commit "-dirty")
    endif()
  endif()
endif()

string(REPLACE "\\" "\\\\" FLAGS "${FLAGS}")
string(REPLACE "\"" "\\\"" FLAGS "${FLAGS}")
set(text "// Generated at build time by cmake/build_info.cmake; do not edit.
#include \"harness/build_info.h\"

const BuildInfo& VelmarkBuild() {
    static const BuildInfo info{\"${VERSION}\", \"${commit}\", \"${BUILD_TYPE}\", \"${COMPILER}\",
                                __VERSION__, \"${FLAGS}\"};
    return info;
}
")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
