// Plugins: loaded through their path, run against the exact occurrences, and
// every way a plugin can be unusable refused with the path and the cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "harness/plugin_loader.h"
#include "harness/verification.h"
#include "tests/support/check_case.h"
#include "tests/support/files.h"

namespace {

// Several tests match error messages against this exact spelling of the path, directory and slash
// included.
std::string PluginPath(const std::string& file) { return std::string(VELMARK_PLUGIN_DIR) + "/" + file; }

// What a plugin reports on text, sorted by (position, index).
verification::Reports RunSorted(CPluginMatcher& m, const std::string& text) {
    verification::Reports got;
    // Scan takes a pointer to non-const bytes, so it gets a copy; the caller's text stays as it
    // was for the comparison that follows.
    std::string copy = text;
    m.Scan(reinterpret_cast<unsigned char*>(copy.data()), static_cast<int>(copy.size()),
           [](int index, int pos, void* user) {
               // The callback captures nothing, so it can be passed as a plain function pointer;
               // the vector reaches it through user, the &got given last to Scan.
               static_cast<verification::Reports*>(user)->push_back({index, pos});
               return 0;
           },
           &got);
    // Sorting makes the result independent of the order a plugin reports in, but duplicates stay,
    // so an occurrence reported twice still fails the comparison.
    std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) {
        return a.pos != b.pos ? a.pos < b.pos : a.index < b.index;
    });
    return got;
}

// Hands the set to Init as parallel arrays of lengths and pointers and returns its result:
// negative for a refusal, 0 or more for success. The arrays and the keyword copies die on return,
// so a matcher scanned later cannot lean on these pointers.
int InitWith(CPluginMatcher& m, const std::vector<std::string>& set) {
    std::vector<int> lens;
    std::vector<unsigned char*> ptrs;
    std::vector<std::string> copies = set;
    // By reference, because the pointers must be into copies; a loop variable by value would leave
    // them dangling.
    for (std::string& s : copies) {
        lens.push_back(static_cast<int>(s.size()));
        ptrs.push_back(reinterpret_cast<unsigned char*>(s.data()));
    }
    return m.Init(static_cast<int>(set.size()), lens.data(), ptrs.data());
}

TEST(Plugin, ExamplesReportEveryOccurrence) {
    std::vector<std::string> plugins = {"libhorspool.so", "libtp_good.so"};
    // This plugin is optional and joins only if its file exists; the two above must load or the
    // test fails.
    if (std::filesystem::exists(PluginPath("librust_ac.so"))) plugins.push_back("librust_ac.so");
    // The fixed seed makes a failing round repeatable with the same sets and texts.
    std::mt19937 rng(7);
    for (const std::string& file : plugins) {
        SCOPED_TRACE(file);
        std::string error;
        std::shared_ptr<CPluginLibrary> lib = CPluginLibrary::Load(PluginPath(file), error);
        ASSERT_NE(lib, nullptr) << error;
        EXPECT_EQ(lib->Sha256().size(), 64u);
        for (int round = 0; round < 40; ++round) {
            // Small alphabets force overlaps and shared prefixes.
            const int alphabet = 2 + round % 3;
            // One to twelve keywords of one to six letters, none empty; with two letters to draw
            // from, duplicates are likely and must each be reported under their own index.
            std::vector<std::string> set(1 + rng() % 12);
            for (std::string& k : set)
                for (size_t n = 1 + rng() % 6; n > 0; --n) k += static_cast<char>('a' + rng() % alphabet);
            std::string text;
            for (size_t n = rng() % 300; n > 0; --n) text += static_cast<char>('a' + rng() % alphabet);
            CPluginMatcher m(lib);
            ASSERT_GE(InitWith(m, set), 0) << m.InitError();
            EXPECT_EQ(RunSorted(m, text), verification::ExactOccurrences(set, text)) << "round " << round;
            EXPECT_TRUE(m.Fault().empty()) << m.Fault();
        }
    }
}

TEST(Plugin, UnusableFilesAreRefusedWithPathAndCause) {
    TempRoot root;
    WriteFileBytes(root / "text.so", "not a shared object");
    const struct {
        std::string path;
        const char* cause;
    } cases[] = {
        {root / "missing.so", ": No such file or directory"},
        {root.path(), ": not a regular file"},
        {root / "text.so", ": cannot be loaded ("},
        {PluginPath("libtp_no_descriptor.so"), ": exports no velmark_plugin_descriptor function"},
        {PluginPath("libtp_wrong_version.so"), ": it speaks plugin interface version 99, this Velmark speaks 1"},
        {PluginPath("libtp_bad_name.so"), ": its name must be 1 to 32 letters"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(CPluginLibrary::Load(c.path, error), nullptr) << c.path;
        // rfind with position 0 matches only at the start, so this is a prefix check: what follows
        // the cause, such as the loader's own words after the bracket, is left open.
        EXPECT_EQ(error.rfind(c.path + c.cause, 0), 0u) << error;
    }
}

TEST(Plugin, InitRefusalsAndMisbehaviourAreKept) {
    std::string error;
    // The declared bounds are kept before the plugin is called.
    std::shared_ptr<CPluginLibrary> good = CPluginLibrary::Load(PluginPath("libtp_good.so"), error);
    ASSERT_NE(good, nullptr) << error;
    CPluginMatcher bounded(good);
    // Keywords count from 0, so the message's keyword 1 is the second one, the empty string.
    EXPECT_EQ(InitWith(bounded, {"ab", ""}), -1);
    EXPECT_EQ(bounded.InitError(), "keyword 1 is 0 bytes; TestPlugin takes keywords of 1 or more bytes");
    CPluginMatcher fine(good);
    EXPECT_EQ(InitWith(fine, {"ab"}), 4242);

    std::shared_ptr<CPluginLibrary> fails = CPluginLibrary::Load(PluginPath("libtp_init_fails.so"), error);
    ASSERT_NE(fails, nullptr) << error;
    CPluginMatcher refused(fails);
    EXPECT_EQ(InitWith(refused, {"ab"}), -1);
    EXPECT_EQ(refused.InitError(), "this plugin refuses every set");

    // An index it was never given stops the scan; nothing reaches the caller.
    std::shared_ptr<CPluginLibrary> bad = CPluginLibrary::Load(PluginPath("libtp_bad_index.so"), error);
    ASSERT_NE(bad, nullptr) << error;
    CPluginMatcher wild(bad);
    // Two keywords make 0 and 1 the valid indices, so the plugin's 5 is out of range.
    ASSERT_GE(InitWith(wild, {"ab", "b"}), 0);
    // The text does hold matches, "ab" at 0 and 2 and "b" at 1 and 3, so an empty result comes
    // from the stopped scan and not from a lack of occurrences.
    EXPECT_TRUE(RunSorted(wild, "abab").empty());
    EXPECT_EQ(wild.Fault(), "reported keyword index 5 of 2");
}

// Loaded as algorithms, the plugins are held to brute force through
// CheckCase like any built-in: random and adversarial sets, filler at every
// offset, their declared semantics (start or end offsets, order, subset).
TEST(Plugin, RegisteredPluginsPassTheSharedCheck) {
    std::vector<std::string> plugins = {"libhorspool.so", "libtp_good.so"};
    if (std::filesystem::exists(PluginPath("librust_ac.so"))) plugins.push_back("librust_ac.so");
    std::mt19937 rng(11);
    for (const std::string& file : plugins) {
        SCOPED_TRACE(file);
        std::string error;
        const AlgorithmId id = LoadPluginAlgorithm(PluginPath(file), error);
        ASSERT_GE(id, kFirstPluginId) << error;
        EXPECT_EQ(InfoOf(id).pluginPath, PluginPath(file));
        EXPECT_EQ(std::string(InfoOf(id).pluginSha256).size(), 64u);
        // The same file again is the same algorithm; another file of the
        // same name is refused.
        EXPECT_EQ(LoadPluginAlgorithm(PluginPath(file), error), id);
        TempRoot copy;
        std::filesystem::copy_file(PluginPath(file), copy / "twin.so");
        // The file name differs, so the clash is on the name the plugin declares.
        EXPECT_EQ(LoadPluginAlgorithm(copy / "twin.so", error), -1);
        EXPECT_EQ(error, copy / "twin.so" + ": its name " + GetAlgorithmName(id) + " is already an algorithm's");
        for (int round = 0; round < 30; ++round) {
            const int alphabet = 2 + round % 3;
            // Zero to seven keywords of zero to five letters: unlike the first test, empty sets
            // and empty keywords reach the check too.
            std::vector<std::string> set(rng() % 8);
            for (std::string& k : set)
                for (size_t n = rng() % 6; n > 0; --n) k += static_cast<char>('a' + rng() % alphabet);
            std::string text;
            for (size_t n = rng() % 200; n > 0; --n) text += static_cast<char>('a' + rng() % alphabet);
            // Filler up to 16 is tried in every fifth round (0, 5, 10 and so on), none in the
            // others; an empty string back means the case passed.
            const std::string why = vtest::CheckCase(id, set, text, {.maxFiller = round % 5 == 0 ? 16 : 0});
            ASSERT_EQ(why, "") << "round " << round;
        }
    }
}

}  // namespace
