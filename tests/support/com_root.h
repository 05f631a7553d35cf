// A private root folder (standing for drive C) for tests that run COM or any
// matcher that writes into the root: its config folder holds COM_Config.ini
// naming a training data file, so COM's Init can train. Each test process gets
// its own folder, so processes that run at once never share a group
// configuration file.
#pragma once

#include <cstddef>
#include <string>

namespace vtest {

// Creates the folder with config/COM_Config.ini (TRAIN_DATA_FILE naming a
// file of trainingBytes fixed pseudo-random bytes, LOGICAL_CPU_NUM = cpus) and
// points the drive root (and VELMARK_ROOT) at it. Returns the folder.
std::string SetUpComRoot(int cpus = 4, size_t trainingBytes = 64 * 1024);
// Removes the folder made by SetUpComRoot.
void TearDownComRoot();
// SetUpComRoot(4) unless a root is already set up; that root is removed when
// the process exits. Load calls it, so any test that runs a matcher through
// the support code has a root.
void EnsureComRoot();
// The current root folder ("" when none).
std::string ComRoot();
// Rewrites config/COM_Config.ini with exactly the given text.
void WriteComConfig(const std::string& text);
// The path of the training data file written by SetUpComRoot.
std::string ComTrainingFile();

}  // namespace vtest
