// "C:\config\COM_Config.ini": the bench writes the number of logical
// processors into it at start-up and the training data file after each
// Settings command; COM reads both in Init. The path, the section and the
// keys are spelled here and nowhere else.
#pragma once

inline constexpr const char* kComConfigFile = "C:\\config\\COM_Config.ini";
inline constexpr const char* kComConfigSection = "COM_CONFIG";
inline constexpr const char* kLogicalCpuNumKey = "LOGICAL_CPU_NUM";
inline constexpr const char* kTrainDataFileKey = "TRAIN_DATA_FILE";
// COM's group configuration, written by its training.
inline constexpr const char* kGroupConfigFile = "C:\\config\\GroupConfig_D.txt";
