// Where the bench's fixed drive-C folders live on this system.
//
// The bench names its files by their drive-C paths ("C:\config\gb.txt",
// "C:\test_data\key\RandKeys.txt", ...). One root folder stands for "C:\":
// the root set with SetDriveRoot (the command line's --root, the tests' own
// temporary folders), else $VELMARK_ROOT, else
// ${XDG_DATA_HOME:-$HOME/.local/share}/velmark. Every path of the bench goes
// through DrivePath, so the placement is decided here and nowhere else.
#pragma once

#include <string>
#include <string_view>

#include "util/com_config.h"

// Makes root stand for "C:\" from now on; an empty root returns to the
// default placement.
void SetDriveRoot(const std::string& root);

// The folder that currently stands for "C:\".
std::string DriveRoot();

// The default placement, ignoring SetDriveRoot.
std::string DefaultDriveRoot();

// Maps a drive-C path ("C:\" or "C:/", either case of the letter, either
// separator after it) to the root: DrivePath("C:\\config\\gb.txt") is
// "<root>/config/gb.txt". Any other path comes back unchanged, so paths the
// user typed for this system pass through untouched.
std::string DrivePath(std::string_view path);

// Whether path names an entry inside the root (the folder it lies in is the
// root or below it, links in that folder's path resolved). What lies there
// is the bench's own: it is written without following links.
bool IsUnderDriveRoot(const std::string& path);

// Whether the file path, links resolved (its own included), lies inside
// folder or below it.
bool LiesIn(const std::string& path, const std::string& folder);

// The bench's fixed folders and files, already placed.
inline std::string ConfigDir() { return DrivePath("C:\\config"); }
inline std::string TestDataDir() { return DrivePath("C:\\test_data"); }
inline std::string TestDataKeyDir() { return DrivePath("C:\\test_data\\key"); }
inline std::string TestResultDir() { return DrivePath("C:\\test_result"); }
inline std::string TestResultKeyDir() { return DrivePath("C:\\test_result\\key"); }
inline std::string ConfigIniPath() { return DrivePath(kComConfigFile); }
inline std::string LogFilePath() { return DrivePath("C:\\config\\keyscan.log"); }
// The command line's file for the matchers' diagnostic lines.
inline std::string ConsoleLogPath() { return DrivePath("C:\\config\\console.log"); }
inline std::string GBTablePath() { return DrivePath("C:\\config\\gb.txt"); }
inline std::string GroupConfigPath() { return DrivePath(kGroupConfigFile); }
// The generated keyword and data files.
inline std::string RandKeysPath() { return DrivePath("C:\\test_data\\key\\RandKeys.txt"); }
inline std::string RandDataPath() { return DrivePath("C:\\test_data\\key\\RandData.txt"); }
// GroupMatch's two diagnostic files, in ROOT/config unless it is given
// another folder.
inline constexpr const char* kSigsFileName = "sigs.txt";
inline constexpr const char* kGroupsFileName = "groups.txt";
