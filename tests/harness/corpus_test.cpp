// The real-world corpora: the same bytes every time they are built, sound
// keyword files, data of exactly the length asked, and keywords that do occur
// in their data.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "harness/corpus.h"
#include "harness/key_file.h"
#include "tests/support/files.h"

namespace {

TEST(Corpus, EachIsBuiltTheSameTwiceAndItsKeysOccurInItsData) {
    TempRoot root;
    for (const CorpusInfo& c : Corpora()) {
        SCOPED_TRACE(c.name);
        // scripts/install_deps.sh installs every package a corpus reads.
        ASSERT_EQ(CorpusMissing(c), "");
        BuiltCorpus a, b;
        std::string error;
        std::filesystem::create_directories(root / "a");
        std::filesystem::create_directories(root / "b");
        const long long bytes = 1500000;  // more than one round of the smaller materials
        ASSERT_TRUE(BuildCorpus(c, root / "a", bytes, 0, a, error)) << error;
        ASSERT_TRUE(BuildCorpus(c, root / "b", bytes, 0, b, error)) << error;
        EXPECT_EQ(ReadFileBytes(a.keyFile), ReadFileBytes(b.keyFile));
        const std::string data = ReadFileBytes(a.dataFile);
        EXPECT_EQ(data, ReadFileBytes(b.dataFile));
        EXPECT_EQ(static_cast<long long>(data.size()), bytes);
        KeyFileFault fault;
        EXPECT_TRUE(ValidateKeyFile(a.keyFile.c_str(), fault)) << fault.what;
        std::vector<KeyRecord> keys;
        ASSERT_EQ(ReadKeyFile(a.keyFile.c_str(), keys), 1);
        ASSERT_EQ(static_cast<int>(keys.size()), a.keyCount);
        EXPECT_GT(a.keyCount, 1000);
        int found = 0;
        for (size_t i = 0; i < keys.size() && i < 300; ++i) found += data.find(keys[i].bytes) != std::string::npos;
        EXPECT_GT(found, 3);
        for (const auto& [package, version] : a.packages) EXPECT_FALSE(version.empty()) << package;
        EXPECT_FALSE(a.sources.empty());
    }
}

TEST(Corpus, KeyCapStopAndListing) {
    TempRoot root;
    const CorpusInfo* english = FindCorpus("english");
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(FindCorpus("klingon"), nullptr);
    BuiltCorpus out;
    std::string error;
    ASSERT_TRUE(BuildCorpus(*english, root.path(), 1000, 25, out, error)) << error;
    EXPECT_EQ(out.keyCount, 25);
    EXPECT_GE(out.keyLenMin, 4);
    // A stop ends the build and keeps the files that were there.
    const std::string before = ReadFileBytes(out.dataFile);
    std::atomic<bool> stop{true};
    EXPECT_FALSE(BuildCorpus(*english, root.path(), 1 << 20, 0, out, error, &stop));
    EXPECT_EQ(error, "stopped");
    EXPECT_EQ(ReadFileBytes(root / "english_data.txt"), before);
    const std::string list = CorpusListText();
    for (const CorpusInfo& c : Corpora()) EXPECT_NE(list.find(c.name), std::string::npos);
    EXPECT_NE(list.find("ready"), std::string::npos);
}

}  // namespace
