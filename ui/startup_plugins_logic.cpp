/*
 * Tries each plugin path from the environment in turn, keeps the error text wherever loading
 * returns a negative value and carries on, then joins those texts under one heading line.
 */
#include "ui/startup_plugins_logic.h"

#include "harness/plugin_loader.h"

std::vector<std::string> LoadStartupPlugins() {
    std::vector<std::string> refusals;
    for (const std::string& path : PluginPathsFromEnvironment()) {
        std::string error;
        if (LoadPluginAlgorithm(path, error) < 0) refusals.push_back(error);
    }
    return refusals;
}

std::string StartupPluginsMessage(const std::vector<std::string>& refusals) {
    if (refusals.empty()) return std::string();
    std::string text = "以下插件未能加载，其余算法照常可用：";
    for (const std::string& r : refusals) {
        text += '\n';
        text += r;
    }
    return text;
}
