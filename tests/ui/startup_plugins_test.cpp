#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "ui/startup_plugins_logic.h"
#include "ui/wizard_logic.h"

#ifdef VELMARK_PLUGIN_DIR
namespace {

std::string PluginPath(const std::string& file) { return std::string(VELMARK_PLUGIN_DIR) + "/" + file; }

// A plugin named in VELMARK_PLUGINS joins the wizard's list beside the
// eleven, can be chosen, remembered by name and found again; the ones refused
// are named with their cause and do not stop the others.
TEST(StartupPlugins, LoadedOnesJoinTheListRefusedOnesAreNamed) {
    const std::string good = PluginPath("libhorspool.so");
    const std::string missing = "/nonexistent/velmark/none.so";
    const std::string wrong = PluginPath("libtp_wrong_version.so");
    ASSERT_EQ(setenv("VELMARK_PLUGINS", (missing + "::" + good + ":" + wrong).c_str(), 1), 0);
    const std::vector<std::string> refusals = LoadStartupPlugins();
    unsetenv("VELMARK_PLUGINS");

    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0].rfind(missing + ": ", 0), 0u) << refusals[0];
    EXPECT_EQ(refusals[1].rfind(wrong + ": it speaks plugin interface version 99", 0), 0u) << refusals[1];
    const std::string message = StartupPluginsMessage(refusals);
    EXPECT_NE(message.find("\n" + refusals[0] + "\n" + refusals[1]), std::string::npos) << message;
    EXPECT_EQ(StartupPluginsMessage({}), "");

    const std::vector<int> others = OtherAlgorithms();
    ASSERT_FALSE(others.empty());
    const int plugin = others.back();
    ASSERT_GE(plugin, kFirstPluginId);
    EXPECT_EQ(InfoOf(plugin).pluginPath, good);
    const std::string label = OtherAlgorithmLabel(plugin);
    EXPECT_EQ(label, GetAlgorithmName(plugin) + "（插件）");
    EXPECT_NE(OtherAlgorithmTip(plugin).find(good), std::string::npos);

    // Chosen with two of the eleven and the reference engine: after the
    // eleven, in registry order; remembered by name and found again.
    PageOneChecks checks;
    checks.m_bBF = 1;
    checks.m_bAC = 1;
    std::vector<int> ids;
    StoreSelection(checks, {plugin, ALG_HYPERSCAN}, ids);
    EXPECT_EQ(ids, (std::vector<int>{ALG_AC, ALG_BF, ALG_HYPERSCAN, plugin}));
    EXPECT_EQ(SelectionNames(ids),
              (std::vector<std::string>{"AC", "BF", "Hyperscan", GetAlgorithmName(plugin)}));
    EXPECT_EQ(SelectionFromNames(SelectionNames(ids)), ids);

    // Loading the same list again (a second window) adds nothing.
    ASSERT_EQ(setenv("VELMARK_PLUGINS", good.c_str(), 1), 0);
    EXPECT_TRUE(LoadStartupPlugins().empty());
    unsetenv("VELMARK_PLUGINS");
    EXPECT_EQ(OtherAlgorithms(), others);
}

}  // namespace
#endif
