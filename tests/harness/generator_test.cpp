/*
 * Checks the keyword and data generator mostly against an independent model that repeats its
 * draws, so that output is pinned byte for byte. Both sides work from a stream of pseudo-random
 * numbers: the production one is shared, so tests reset it before a compared run, while the model
 * keeps its own. Keywords are drawn first and data next from the same stream, and changing that
 * order changes the bytes. Other tests cover refusals that leave files untouched, the character
 * table, block-wise writing, the data modes, English text, and small alphabets, which are compared
 * with a full-alphabet run.
 */
#include "harness/generator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness/bench_params.h"
#include "harness/word_list.h"
#include "tests/support/files.h"
#include "util/crt_rand.h"

namespace {

// An independent model of the generator: its own copy of the platform's
// generator and a direct reading of the drawing rules.
struct Ref {
    // Matches the state that CrtRandReset() without an argument sets; the tests compare the two
    // states at the end of a run.
    uint32_t state = 1;
    int Rand() {
        // Unsigned arithmetic wraps at 32 bits as the recurrence needs. From 1 the state becomes
        // 2745024, and its bits 16 to 30 give 41, the first number of the stream.
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
    std::vector<std::string> table;  // entries, bytes in file order
    std::string Keyword(int len) {
        // One spare byte: a table entry chosen at the last position writes two bytes, and the
        // second lands here before the final substr cuts it off.
        std::string k(static_cast<size_t>(len) + 1, '\0');
        const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        int i = 0;
        while (i < len) {
            // Two draws a step, first the kind and then the value, so a table entry costs as many
            // draws as a single letter but fills two bytes.
            int r = Rand() % 3;
            if (r == 0) {
                const std::string& e = table[Rand() % table.size()];
                // The two bytes go in reversed, the file's second byte first: the entry B0 A1
                // becomes A1 B0 in the keyword.
                k[i] = e[1];
                k[i + 1] = e[0];
                i += 2;
            } else if (r == 1) {
                k[i++] = letters[Rand() % 52];
            } else {
                k[i++] = static_cast<char>(Rand() % 256);
            }
        }
        return k.substr(0, len);
    }
    std::string Keys(int count, int lo, int hi, int flo, int fhi, double ratio, std::vector<std::string>* kws) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            // Ranges from 0 to 1 inclusive. A ratio of 0 never picks the high-frequency range,
            // while with a ratio of 1 a draw of 32767 still falls to the full range.
            double u = Rand() / 32767.0;
            long long L;
            if (u < ratio) {
                L = flo;
                // A reversed range makes no draws and keeps its lower bound: 20 to 5 always gives
                // length 20. Otherwise the product of two draws modulo the range size is added, so
                // both ends can occur.
                if (fhi >= flo) { long long a = Rand(); long long b = Rand(); L += (a * b) % (fhi - flo + 1); }
            } else {
                L = lo;
                if (hi >= lo) { long long a = Rand(); long long b = Rand(); L += (a * b) % (hi - lo + 1); }
            }
            std::string k = Keyword(static_cast<int>(L));
            if (kws) kws->push_back(k);
            out += std::to_string(i) + "\t" + std::to_string(L) + "\t" + k + "\n";
        }
        return out;
    }
    std::string Data(const std::vector<std::string>& kws, long long bytes, double hit, bool nearMiss = false) {
        std::string rnd;
        // All random bytes are drawn before the first copy position, so the stream order is bytes,
        // then two draws for each copy.
        for (long long i = 0; i < bytes; ++i) rnd.push_back(static_cast<char>(Rand() % 256));
        // The fraction is cut off: 50 keywords at 0.2 give 10 copies, 10 at 2.5 give 25, which go
        // round the keywords again from the first.
        long long copies = static_cast<long long>(kws.size() * hit);
        std::multimap<long long, std::string> at;  // equal keys keep insertion order
        for (long long j = 0; j < copies; ++j) {
            long long a = Rand(), b = Rand();
            std::string k = kws[j % kws.size()];
            if (nearMiss && !k.empty()) k.back() = static_cast<char>(k.back() ^ 1);
            at.emplace((a * b) % (bytes + 1), k);
        }
        std::string out;
        long long pos = 0;
        for (auto& [p, k] : at) {
            out += rnd.substr(pos, p - pos) + k;
            // Copies are inserted, not written over the random bytes, so pos moves only to p. A
            // second copy at the same place takes an empty slice and follows the first directly.
            pos = p;
        }
        return out + rnd.substr(pos);
    }
};

// Three records with mixed line ends, CR LF and LF alone, which the reader must take alike.
const std::string kSmallTable = "\xB0\xA1\r\n\xB0\xA2\n\xC4\xE3\r\n";

TEST(Generator, FirstKeywordFollowsTheKnownStream) {
    TempRoot root;
    WriteFileBytes(root / "config/gb.txt", kSmallTable);
    CrtRandReset();
    CDataGenerator gen;
    testing::internal::CaptureStdout();
    ASSERT_EQ(gen.GenKeyFile((root / "k.txt").c_str(), 1, 4, 100, 8, 16, 0.8), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GBTable size: 3\n");
    // 41 -> high-frequency; 18467 * 6334 mod 9 = 2 -> length 10; 26500 -> a
    // letter, 19169 mod 52 = 33 -> 'h'.
    EXPECT_EQ(ReadFileBytes(root / "k.txt").substr(0, 6), "0\t10\th");
}

TEST(Generator, FilesEqualTheIndependentModelByteForByte) {
    TempRoot root;
    WriteFileBytes(root / "config/gb.txt", kSmallTable);
    // lo to hi is the full length range, flo to fhi the high-frequency one, ratio the share of
    // keywords taking the latter, and hit the number of copies planted per keyword.
    struct P {
        int count, lo, hi, flo, fhi;
        double ratio;
        long long bytes;
        double hit;
    } params[] = {
        {50, 4, 30, 8, 16, 0.8, 3000, 0.2},
        {10, 4, 9, 20, 5, 0.5, 500, 2.5},   // reversed high-frequency range
        {20, 4, 4, 8, 16, 0.0, 100, 1.0},   // only full-range lengths
        {20, 5, 9, 6, 7, 1.0, 0, 0.5},      // only high-frequency lengths, no random bytes
    };
    for (const P& p : params) {
        // One reset covers both files: the data file goes on where the key file left the stream,
        // as the model's Keys and Data do.
        CrtRandReset();
        CDataGenerator gen;
        testing::internal::CaptureStdout();
        ASSERT_EQ(gen.GenKeyFile((root / "k.txt").c_str(), p.count, p.lo, p.hi, p.flo, p.fhi, p.ratio), 1);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(gen.GenDataFile((root / "k.txt").c_str(), (root / "d.txt").c_str(), p.bytes, p.hit), 1);

        Ref ref;
        ref.table = {"\xB0\xA1", "\xB0\xA2", "\xC4\xE3"};
        std::vector<std::string> kws;
        EXPECT_EQ(ReadFileBytes(root / "k.txt"), ref.Keys(p.count, p.lo, p.hi, p.flo, p.fhi, p.ratio, &kws));
        // In the last case the position is taken modulo 1, so all 10 copies stand at 0 and the
        // file is simply the first 10 keywords in order.
        EXPECT_EQ(ReadFileBytes(root / "d.txt"), ref.Data(kws, p.bytes, p.hit));
        // Equal end states show that the number of draws agrees as well, which a later run on the
        // shared stream depends on.
        EXPECT_EQ(CrtRandState(), ref.state);
    }
}

TEST(Generator, PlantsTheAskedNumberOfCopies) {
    std::vector<KeyRecord> keys;
    // Keyword i is i + 1 times one letter, so the lengths are 1 to 10 and sum to 55.
    for (int i = 0; i < 10; ++i) keys.push_back({i, i + 1, std::string(i + 1, static_cast<char>('a' + i))});
    std::string out;
    CrtRandReset();
    ASSERT_EQ(CDataGenerator::GenerateDataToBuffer(keys, 1000, 2.5, out), 1);
    // 25 copies: keywords 0..9 twice, 0..4 a third time.
    EXPECT_EQ(out.size(), 1000u + 2 * 55 + 15);
    ASSERT_EQ(CDataGenerator::GenerateDataToBuffer(keys, 1000, 0.0, out), 1);
    EXPECT_EQ(out.size(), 1000u);
    ASSERT_EQ(CDataGenerator::GenerateDataToBuffer({}, 10, 5.0, out), 1);
    EXPECT_EQ(out.size(), 10u);
    // Ten keywords at this ratio ask for 1e301 copies, far beyond any integer count, so the call
    // refuses with -1.
    EXPECT_EQ(CDataGenerator::GenerateDataToBuffer(keys, 10, 1e300, out), -1);
    EXPECT_EQ(CDataGenerator::GenerateDataToBuffer(keys, -1, 1.0, out), -1);
}

TEST(Generator, RefusesWhatItCannotGenerate) {
    TempRoot root;
    CDataGenerator gen;
    // No character table: no keyword file is created.
    EXPECT_EQ(gen.GenKeyFile((root / "k.txt").c_str(), 5, 4, 10, 8, 16, 0.8), -1);
    EXPECT_FALSE(std::filesystem::exists(root / "k.txt"));
    // A table without records.
    WriteFileBytes(root / "config/gb.txt", "\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(gen.GenKeyFile((root / "k.txt").c_str(), 5, 4, 10, 8, 16, 0.8), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GBTable size: 0\n");
    // Without entries a table draw has nothing to choose from, so no keyword can be built.
    EXPECT_EQ(gen.GenKeyword(3), nullptr);
    // A negative drawn length.
    WriteFileBytes(root / "config/gb.txt", kSmallTable);
    testing::internal::CaptureStdout();
    EXPECT_EQ(gen.GenKeyFile((root / "k.txt").c_str(), 5, 4, 10, -9, -5, 1.0), -1);
    EXPECT_EQ(gen.GenKeyFile((root / "no/dir/k.txt").c_str(), 5, 4, 10, 8, 16, 0.8), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(gen.GenDataFile((root / "none.txt").c_str(), (root / "d.txt").c_str(), 10, 0.2), -1);
    // A generation that fails leaves the earlier file whole, and no temporary.
    WriteFileBytes(root / "k.txt", "0\t4\tabcd\n");
    WriteFileBytes(root / "d.txt", "earlier");
    EXPECT_EQ(gen.GenDataFile((root / "k.txt").c_str(), (root / "d.txt").c_str(), 10, 1e300), -1);
    EXPECT_EQ(ReadFileBytes(root / "d.txt"), "earlier");
    // The iterator does not descend, so config counts as one entry and the table inside it is not
    // counted; a leftover temporary would make four.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()), std::filesystem::directory_iterator()),
              3);  // config, k.txt, d.txt
}

TEST(Generator, CharacterTableRecords) {
    CDataGenerator gen;
    gen.SetGBTable("ab\ncd\r\nef\r\ng");  // a final short record adds nothing
    ASSERT_EQ(gen.GBTable().size(), 3u);
    EXPECT_EQ(gen.GBTable()[2].first, 'e');
    EXPECT_EQ(gen.GBTable()[2].second, 'f');
    // An odd keyword length can end in half a character.
    gen.SetGBTable("xy\n");
    CrtRandReset(3);
    // About one draw in three picks a two-byte entry, and twenty tries give that case room to
    // occur at length 1.
    for (int n = 0; n < 20; ++n) {
        unsigned char* k = gen.GenKeyword(1);
        ASSERT_NE(k, nullptr);
        // The caller owns the returned keyword and releases it with free().
        free(k);
    }
}

TEST(Generator, DefaultCharacterTable) {
    const std::string t = DefaultGBTableBytes();
    // Lead bytes B0 to F7 are 72 rows of 94 characters, 6768 in all, less the five unused codes
    // D7FA to D7FE: 6763 records of two bytes and CR LF.
    ASSERT_EQ(t.size(), 6763u * 4);
    EXPECT_EQ(t.substr(0, 4), "\xB0\xA1\r\n");
    EXPECT_EQ(t.substr(t.size() - 4), "\xF7\xFE\r\n");
    EXPECT_EQ(t.find("\xD7\xFA"), std::string::npos);
    EXPECT_NE(t.find("\xD7\xF9\r\n\xD8\xA1"), std::string::npos);

    TempRoot root;
    std::filesystem::create_directories(root / "config");
    const std::string path = root / "config/gb.txt";
    // The result tells three cases apart: 1 when the table was written, 0 when a file was there
    // and is kept, -1 when it could not be created.
    EXPECT_EQ(EnsureDefaultGBTable(path.c_str()), 1);
    EXPECT_EQ(ReadFileBytes(path), t);
    WriteFileBytes(path, "mine");
    EXPECT_EQ(EnsureDefaultGBTable(path.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(path), "mine");
    EXPECT_EQ(EnsureDefaultGBTable((root / "no/dir/gb.txt").c_str()), -1);
}

TEST(Generator, InMemoryWorkloadEqualsTheWrittenFiles) {
    TempRoot root;
    std::filesystem::create_directories(root / "config");
    EnsureDefaultGBTable((root / "config/gb.txt").c_str());
    BenchParams p;
    p.m_keyNum = 200;
    p.m_dataLen = 1;
    CrtRandReset();
    CDataGenerator gen;
    testing::internal::CaptureStdout();
    ASSERT_EQ(gen.GenKeyFile((root / "k").c_str(), p.m_keyNum, p.m_keyLenMin, p.m_keyLenMax, p.m_freqLenMin,
                             p.m_freqLenMax, p.m_freqRatio * 0.01),
              1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(gen.GenDataFile((root / "k").c_str(), (root / "d").c_str(), p.DataBytes(), p.m_hitRatio * 0.01), 1);
    std::string keys, data;
    // The same starting state as for the files; without this reset the in-memory pair would be
    // drawn from further along the stream.
    CrtRandReset();
    ASSERT_EQ(GenerateWorkload(p, keys, data), 1);
    EXPECT_EQ(keys, ReadFileBytes(root / "k"));
    EXPECT_EQ(data, ReadFileBytes(root / "d"));
    // 40 copies are fewer than the 200 keywords, so the first 40 are inserted once each and their
    // lengths add to the 1 MiB.
    EXPECT_EQ(data.size(), 1048576u + [&] {
        std::vector<KeyRecord> r;
        ParseKeyBuffer(reinterpret_cast<const unsigned char*>(keys.data()), keys.size(), r);
        size_t s = 0;
        for (int i = 0; i < 40; ++i) s += r[i].bytes.size();  // 20 % of 200
        return s;
    }());
    CrtRandReset();
}

// The Settings command's pair: the same bytes as the two files written one
// after the other, placed together; a stop or a failure of either file
// leaves the pair of before and no temporary.
TEST(Generator, ThePairIsPlacedTogetherOrNotAtAll) {
    TempRoot root;
    std::filesystem::create_directories(root / "config");
    const std::string gb = root / "config/gb.txt";
    EnsureDefaultGBTable(gb.c_str());
    BenchParams p;
    p.m_keyNum = 50;
    p.m_dataLen = 1;
    const std::string keys = root / "k.txt", data = root / "d.txt";
    CDataGenerator gen;
    testing::internal::CaptureStdout();
    CrtRandReset();
    ASSERT_EQ(gen.GenFiles(p, keys, data), 1);
    std::string wantKeys, wantData;
    CrtRandReset();
    ASSERT_EQ(GenerateWorkload(p, wantKeys, wantData), 1);
    EXPECT_EQ(ReadFileBytes(keys), wantKeys);
    EXPECT_EQ(ReadFileBytes(data), wantData);

    // A different count makes new keywords differ from the placed ones, so a file replaced by one
    // of the runs below would show.
    p.m_keyNum = 60;
    // The stop is set beforehand and gives 0, which keeps a stopped run apart from a failed one at
    // -1.
    std::atomic<bool> stop{true};
    EXPECT_EQ(gen.GenFiles(p, keys, data, &stop), 0);
    // Only the data path is at fault here, its directory being absent, yet the new keys must not
    // replace the old ones either.
    EXPECT_EQ(gen.GenFiles(p, keys, root / "no/d.txt"), -1);
    EXPECT_FALSE(gen.FailedOnKeys());
    EXPECT_EQ(gen.LastError(), root / "no/d.txt: No such file or directory");
    std::filesystem::remove(gb);
    // Reading this device would never reach an end, so the table is refused by its file type, and
    // the failure counts as one on the keys.
    std::filesystem::create_symlink("/dev/zero", gb);
    EXPECT_EQ(gen.GenFiles(p, keys, data), -1);
    EXPECT_TRUE(gen.FailedOnKeys());
    EXPECT_EQ(gen.LastError(), gb + ": a character device, not a regular file");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFileBytes(keys), wantKeys);
    EXPECT_EQ(ReadFileBytes(data), wantData);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()), std::filesystem::directory_iterator()),
              3);  // config, k.txt, d.txt
    CrtRandReset();
}

// Files are written in blocks: several blocks, with copies inside and across
// block edges, still give the model's bytes, and the shared stream ends where
// the model's does.
TEST(Generator, StreamedFilesSpanningBlocksEqualTheModel) {
    TempRoot root;
    WriteFileBytes(root / "config/gb.txt", kSmallTable);
    // Three whole blocks of 1 MiB and a partial one; at 40 copies a keyword, 30 keywords of up to
    // 3000 bytes give 1200 insertions spread over them.
    const long long bytes = 3 * 1048576 + 12345;
    for (const double hit : {0.0, 0.5, 40.0}) {
        CrtRandReset();
        CDataGenerator gen;
        testing::internal::CaptureStdout();
        ASSERT_EQ(gen.GenKeyFile((root / "k.txt").c_str(), 30, 4, 3000, 8, 16, 0.5), 1);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(gen.GenDataFile((root / "k.txt").c_str(), (root / "d.txt").c_str(), bytes, hit), 1);
        Ref ref;
        ref.table = {"\xB0\xA1", "\xB0\xA2", "\xC4\xE3"};
        std::vector<std::string> kws;
        ref.Keys(30, 4, 3000, 8, 16, 0.5, &kws);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of binary data on a
        // mismatch.
        EXPECT_TRUE(ReadFileBytes(root / "d.txt") == ref.Data(kws, bytes, hit)) << hit;
        EXPECT_EQ(CrtRandState(), ref.state);
    }
    // What reaches a sink comes in blocks of at most 1 MiB.
    std::vector<KeyRecord> keys = {{0, 4, "abcd"}};
    size_t largest = 0, total = 0;
    const ByteSink sink = [&](const char*, size_t n) {
        largest = std::max(largest, n);
        total += n;
        return true;
    };
    for (DataMode mode : {DataMode::kRandom, DataMode::kFlood, DataMode::kText}) {
        largest = total = 0;
        ASSERT_EQ(CDataGenerator::GenerateData(keys, 5 * 1048576, 0.0, mode, sink), 1);
        EXPECT_EQ(total, 5u * 1048576) << DataModeName(mode);
        EXPECT_LE(largest, 1048576u) << DataModeName(mode);
    }
    // A failed write ends the generation with -1.
    EXPECT_EQ(CDataGenerator::GenerateData(keys, 3 * 1048576, 1.0, DataMode::kRandom,
                                           [](const char*, size_t) { return false; }),
              -1);
    CrtRandReset();
}

TEST(Generator, DataModesAgainstTheModel) {
    const std::vector<std::string> kws = {"wxyz", "abcdefg", "pq\xffr", "hijk"};
    std::vector<KeyRecord> keys;
    for (size_t i = 0; i < kws.size(); ++i) keys.push_back({static_cast<int>(i), static_cast<int>(kws[i].size()), kws[i]});
    std::string out;
    for (const double hit : {0.0, 1.0, 37.5}) {
        Ref ref;
        CrtRandReset();
        ASSERT_EQ(CDataGenerator::GenerateDataToBuffer(keys, 20000, hit, out, DataMode::kNearMisses), 1);
        // The last argument makes the model flip the lowest bit of each copy's last byte, so wxyz
        // is planted as wxy{.
        EXPECT_TRUE(out == ref.Data(kws, 20000, hit, true)) << hit;
        EXPECT_EQ(CrtRandState(), ref.state);
        // No copies at all, whatever the hit ratio: the random bytes alone.
        Ref plain;
        CrtRandReset();
        ASSERT_EQ(CDataGenerator::GenerateDataToBuffer(keys, 20000, hit, out, DataMode::kNoHits), 1);
        EXPECT_TRUE(out == plain.Data(kws, 20000, 0.0)) << hit;
    }
    // A flood of the shortest keyword's first byte (the first of equal ones).
    CrtRandReset(77);
    // Three keywords share the shortest length 4, and wxyz comes first, so its w fills the data.
    ASSERT_EQ(CDataGenerator::GenerateDataToBuffer(keys, 1000, 0.2, out, DataMode::kFlood), 1);
    EXPECT_EQ(out, std::string(1000, 'w'));
    EXPECT_EQ(CrtRandState(), 77u);  // no draws
    // An empty keyword has no first byte, and zero bytes fill the data instead.
    ASSERT_EQ(CDataGenerator::GenerateDataToBuffer({{0, 0, ""}}, 3, 0.2, out, DataMode::kFlood), 1);
    EXPECT_EQ(out, std::string(3, '\0'));
    for (DataMode mode : {DataMode::kRandom, DataMode::kNoHits, DataMode::kNearMisses, DataMode::kFlood, DataMode::kText}) {
        ASSERT_EQ(CDataGenerator::GenerateDataToBuffer(keys, 0, 1.0, out, mode), 1) << DataModeName(mode);
        // With no random bytes only the copies remain, one of each keyword: 4 + 7 + 4 + 4 = 19.
        EXPECT_EQ(out.size(), mode == DataMode::kRandom || mode == DataMode::kNearMisses ? 19u : 0u)
            << DataModeName(mode);
        EXPECT_EQ(CDataGenerator::GenerateDataToBuffer(keys, -1, 1.0, out, mode), -1) << DataModeName(mode);
    }
    CrtRandReset();
}

TEST(Generator, DataModeNames) {
    for (DataMode mode : {DataMode::kRandom, DataMode::kNoHits, DataMode::kNearMisses, DataMode::kFlood, DataMode::kText}) {
        DataMode back = DataMode::kRandom;
        ASSERT_TRUE(ParseDataMode(DataModeName(mode), back));
        EXPECT_EQ(back, mode);
    }
    DataMode m = DataMode::kFlood;
    EXPECT_FALSE(ParseDataMode("Text", m));
    EXPECT_FALSE(ParseDataMode("", m));
    EXPECT_EQ(m, DataMode::kFlood);
}

TEST(Generator, WordListHoldsEachWordOnce) {
    std::set<std::string> seen;
    ASSERT_GT(EnglishWordCount(), 3000);
    for (int i = 0; i < EnglishWordCount(); ++i) {
        const std::string w = EnglishWords()[i];
        EXPECT_TRUE(seen.insert(w).second) << w;
        EXPECT_FALSE(w.empty());
        for (char c : w) EXPECT_TRUE((c >= 'a' && c <= 'z') || w == "I") << w;
    }
    EXPECT_STREQ(EnglishWords()[0], "the");
}

// Text mode: the same bytes every time; sentences of the list's words, the
// most common word most often; distinct keywords from the same words, which
// the text contains.
TEST(Generator, TextWorkload) {
    BenchParams p;
    p.m_dataMode = DataMode::kText;
    p.m_keyNum = 500;
    p.m_dataLen = 2;
    std::string keys, data, keys2, data2;
    CrtRandReset();
    ASSERT_EQ(GenerateWorkload(p, keys, data), 1);
    CrtRandReset();
    ASSERT_EQ(GenerateWorkload(p, keys2, data2), 1);
    EXPECT_TRUE(keys == keys2);
    EXPECT_TRUE(data == data2);
    ASSERT_EQ(data.size(), 2u * 1048576);
    for (char c : data) ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || std::string(" ,.?!\n").find(c) != std::string::npos) << int(c);
    std::map<std::string, int> counts;
    std::istringstream words(data);
    std::string w;
    while (words >> w) {
        while (!w.empty() && std::string(",.?!").find(w.back()) != std::string::npos) w.pop_back();
        ++counts[w];
    }
    EXPECT_GT(counts["the"], counts["of"]);
    EXPECT_GT(counts["of"], counts["water"]);
    // Guards the line above: operator[] gives 0 for an absent word, which would make that
    // comparison pass for no reason.
    EXPECT_GT(counts["water"], 0);

    std::vector<KeyRecord> records;
    ASSERT_EQ(ParseKeyBuffer(reinterpret_cast<const unsigned char*>(keys.data()), keys.size(), records), 1);
    ASSERT_EQ(records.size(), 500u);
    std::set<std::string> distinct;
    int found = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].keyId, static_cast<int>(i));
        EXPECT_GE(records[i].length, 4);
        EXPECT_LE(records[i].length, 100);
        EXPECT_TRUE(distinct.insert(records[i].bytes).second) << records[i].bytes;
        if (data.find(records[i].bytes) != std::string::npos) ++found;
    }
    // No copies are planted in text mode, so a keyword of rarer words may be absent, and the test
    // asks only for more than 400 of the 500.
    EXPECT_GT(found, 400);

    // More keywords than single words: phrases of two words and more.
    std::string many;
    CrtRandReset();
    ASSERT_EQ(CDataGenerator::GenerateTextKeys(5000, 4, 30, [&](const char* b, size_t n) {
                  many.append(b, n);
                  return true;
              }),
              1);
    records.clear();
    ParseKeyBuffer(reinterpret_cast<const unsigned char*>(many.data()), many.size(), records);
    ASSERT_EQ(records.size(), 5000u);
    distinct.clear();
    for (const KeyRecord& r : records) {
        EXPECT_TRUE(distinct.insert(r.bytes).second);
        EXPECT_LE(r.length, 30);
    }
    EXPECT_NE(records.back().bytes.find(' '), std::string::npos);
    // Words of one byte are "a" and "I", and a phrase of two has three: a
    // fourth keyword of exactly one byte cannot be made.
    CrtRandReset();
    EXPECT_EQ(CDataGenerator::GenerateTextKeys(2, 1, 1, [](const char*, size_t) { return true; }), 1);
    EXPECT_EQ(CDataGenerator::GenerateTextKeys(3, 1, 1, [](const char*, size_t) { return true; }), -1);
    CrtRandReset();
}

// An alphabet below 256 draws exactly as 256 does and maps each byte: the
// keywords and the random or text data are the full alphabet's mapped byte
// by byte (planted copies included), in every data mode, and only the alphabet's values occur (a near
// miss's changed byte is the next value of the alphabet, not a byte outside).
TEST(Generator, AlphabetMapsTheFullAlphabetsDraws) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(AlphabetOrder()), 20), "ACGTDEFHIKLMNPQRSVWY");
    // The 256 values must be a permutation: then the first n of them are n distinct bytes for any
    // n.
    std::set<unsigned char> order(AlphabetOrder(), AlphabetOrder() + 256);
    EXPECT_EQ(order.size(), 256u);
    // The files are parsed before comparing because their IDs, lengths and tabs stay unmapped;
    // only the keyword bytes go through the alphabet.
    auto keyBytes = [](const std::string& file) {
        std::vector<KeyRecord> records;
        EXPECT_EQ(ParseKeyBuffer(reinterpret_cast<const unsigned char*>(file.data()), file.size(), records), 1);
        std::vector<std::string> all;
        for (const KeyRecord& r : records) all.push_back(r.bytes);
        return all;
    };
    for (const int n : {4, 20, 2}) {
        const std::string letters(reinterpret_cast<const char*>(AlphabetOrder()), static_cast<size_t>(n));
        auto map = [&](std::string s) {
            // The cast keeps bytes from 128 up from giving a negative index. With 4 letters, a
            // (97) leaves 1 and becomes C.
            for (char& c : s) c = letters[static_cast<unsigned char>(c) % n];
            return s;
        };
        for (DataMode mode :
             {DataMode::kRandom, DataMode::kNoHits, DataMode::kNearMisses, DataMode::kFlood, DataMode::kText}) {
            BenchParams p;
            p.m_keyNum = 60;
            p.m_keyLenMax = 20;
            p.m_dataLen = 1;
            p.m_hitRatio = 500;
            p.m_dataMode = mode;
            std::string fullKeys, fullData, keys, data;
            CrtRandReset();
            ASSERT_EQ(GenerateWorkload(p, fullKeys, fullData), 1);
            const uint32_t fullEnd = CrtRandState();
            p.m_alphabet = n;
            CrtRandReset();
            ASSERT_EQ(GenerateWorkload(p, keys, data), 1);
            EXPECT_EQ(CrtRandState(), fullEnd) << DataModeName(mode);
            const std::vector<std::string> mappedKeys = keyBytes(keys), fullKeyBytes = keyBytes(fullKeys);
            ASSERT_EQ(mappedKeys.size(), fullKeyBytes.size());
            for (size_t k = 0; k < mappedKeys.size(); ++k) {
                EXPECT_EQ(mappedKeys[k], map(fullKeyBytes[k])) << n << " " << DataModeName(mode);
                EXPECT_EQ(mappedKeys[k].find_first_not_of(letters), std::string::npos);
            }
            ASSERT_EQ(data.size(), fullData.size()) << DataModeName(mode);
            EXPECT_EQ(data.find_first_not_of(letters), std::string::npos) << n << " " << DataModeName(mode);
            // Near misses cannot be compared by mapping: with 4 letters the full alphabet turns 99
            // into 98, residue 3 into 2, while the small one steps from residue 3 round to 0.
            if (mode != DataMode::kNearMisses) {
                EXPECT_TRUE(data == map(fullData)) << n << " " << DataModeName(mode);
            } else {
                // The same copies as the random mode's, each with its last byte the next value.
                p.m_dataMode = DataMode::kRandom;
                std::string randomKeys, randomData;
                CrtRandReset();
                // The random mode draws the same positions, so both outputs line up byte for byte
                // and should differ only in the copies' last bytes.
                ASSERT_EQ(GenerateWorkload(p, randomKeys, randomData), 1);
                size_t differ = 0;
                for (size_t i = 0; i < data.size(); ++i)
                    if (data[i] != randomData[i]) {
                        ++differ;
                        const size_t at = letters.find(randomData[i]);
                        ASSERT_NE(at, std::string::npos);
                        EXPECT_EQ(data[i], letters[(at + 1) % n]);
                    }
                EXPECT_EQ(differ, 300u);  // every planted copy: 60 keywords x 500 %
            }
        }
    }
    CrtRandReset();
}

}  // namespace
