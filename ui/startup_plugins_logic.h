// The plugins the desktop application loads when it starts: the libraries
// VELMARK_PLUGINS names (colon-separated), added to the registry as the
// command line adds them, before the wizard's remembered choice is read, so
// that a plugin chosen last time is found again by its name.
#pragma once

#include <string>
#include <vector>

// Loads every plugin VELMARK_PLUGINS names; the refusals ("PATH: cause"), one
// per plugin that could not be loaded. The others are loaded all the same.
std::vector<std::string> LoadStartupPlugins();

// The message that names the refusals, one a line; "" without any.
std::string StartupPluginsMessage(const std::vector<std::string>& refusals);
