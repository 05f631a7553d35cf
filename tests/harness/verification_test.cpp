#include "harness/verification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/bf.h"
#include "harness/benchmark.h"
#include "harness/run_record.h"
#include "tests/support/ldm_model.h"
#include "tests/support/check_case.h"
#include "tests/support/files.h"

using namespace verification;

namespace {

struct Case {
    PatternSet set;
    std::string text;
};

// A case on which id must give at least two different reports.
Case CaseFor(AlgorithmId id) {
    if (id == ALG_URLMATCH) return {{"abcd", "q", "abcd"}, "abcd"};
    if (id == ALG_INTEGERMATCH) return {{"ab", "cd", "ab"}, "abcdabxab"};
    return {{"abcd", "bcda", "cdab", "abcdab", "abcd"}, "abcdabcdabcdxabcdabcd"};
}

Expectation ExpectFor(AlgorithmId id, const Case& c) {
    const auto* t = reinterpret_cast<const unsigned char*>(c.text.data());
    return Expect(id, c.set, t, c.text.size(), ExactOccurrences(c.set, c.text));
}

}  // namespace

// The exact reference is brute force, on what the library needs help with:
// empty patterns, patterns past its literal limit, equal patterns.
TEST(Verification, ExactReferenceIsBruteForce) {
    const std::string longer(16005, 'x');
    std::string text = "yy" + longer + "xx" + longer.substr(0, 16001) + "z";
    const PatternSet sets[] = {
        {"", "x", "xx", "xx"},
        {longer, longer.substr(0, 16001), "z", "yx"},
        {},
        {"abc"},
    };
    for (const PatternSet& set : sets) {
        for (const std::string& t : {text, std::string(), std::string("abcabc")})
            EXPECT_EQ(ExactOccurrences(set, t), vtest::Reference(set, t));
    }
}

// Taken up in another process from its bytes, the reference finds what it
// found; bytes it cannot read make it compile the set again.
TEST(Verification, ExactReferenceFromItsBytes) {
    const PatternSet set = {"", "ab", "abab", std::string(16003, 'a') + "b"};
    std::string text = "xxabababyy" + std::string(20000, 'a') + "b";
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    ExactReference built;
    built.Build(set);
    const std::string bytes = built.Serialized();
    EXPECT_FALSE(bytes.empty());
    for (const std::string& given : {bytes, std::string("not a database"), std::string()}) {
        ExactReference taken;
        taken.BuildFrom(set, given);
        EXPECT_EQ(taken.Find(t, text.size()), built.Find(t, text.size())) << given.size();
    }
    EXPECT_EQ(built.Find(t, text.size()), vtest::Reference(set, text));
}

// For every algorithm: the expected list passes, and one report removed,
// added, moved to another offset, or (where the order is defined) swapped
// with its neighbour is caught.
TEST(Verification, CatchesOneReportRemovedAddedMovedOrSwapped) {
    for (AlgorithmId id = 0; id < ALG_COUNT; ++id) {
        SCOPED_TRACE(GetAlgorithmName(id));
        const Case c = CaseFor(id);
        ASSERT_TRUE(Serves(id, c.set));
        const Expectation e = ExpectFor(id, c);
        ASSERT_GE(e.want.size(), 2u);
        EXPECT_TRUE(Compare(e, e.want).Ok());

        Reports removed = e.want;
        removed.erase(removed.begin() + 1);
        const Tally r = Compare(e, removed);
        EXPECT_EQ(r.missing, 1);
        EXPECT_EQ(r.extra, 0);

        Reports added = e.want;
        added.insert(added.begin() + 1, Report{0, static_cast<int>(c.text.size()) + 3});
        const Tally a = Compare(e, added);
        EXPECT_EQ(a.missing, 0);
        EXPECT_EQ(a.extra, 1);

        Reports moved = e.want;
        moved.back().pos += 1000;  // still last, so the order holds
        const Tally m = Compare(e, moved);
        EXPECT_EQ(m.missing, 1);
        EXPECT_EQ(m.extra, 1);
        EXPECT_EQ(TallyText(m), "-1/+1");

        const Order order = SemanticsOf(id).order;
        if (order == Order::None || e.bounded) continue;
        // The first neighbours that differ, at different positions where only
        // positions are ordered.
        size_t k = 0;
        while (k + 1 < e.want.size() && (e.want[k] == e.want[k + 1] ||
                                         (order == Order::PosAsc && e.want[k].pos == e.want[k + 1].pos)))
            ++k;
        ASSERT_LT(k + 1, e.want.size());
        Reports swapped = e.want;
        std::swap(swapped[k], swapped[k + 1]);
        const Tally s = Compare(e, swapped);
        EXPECT_EQ(s.missing + s.extra, 0);
        EXPECT_GT(s.misordered, 0);
        EXPECT_FALSE(s.Ok());
    }
}

// LDM is held to bounds: a repeat of an allowed report passes, an
// occurrence reported by its start (not its end + 1) does not.
TEST(Verification, LdmBounds) {
    const Case c = CaseFor(ALG_LDM);
    const Expectation e = ExpectFor(ALG_LDM, c);
    ASSERT_TRUE(e.bounded);
    const Reports model = vtest::LdmModel(c.set, c.text);
    EXPECT_TRUE(Compare(e, model).Ok()) << vtest::ToString(model);
    Reports twice = e.want;
    twice.push_back(e.want[0]);
    EXPECT_TRUE(Compare(e, twice).Ok());
    Reports byStart = e.want;
    byStart[0].pos -= static_cast<int>(c.set[static_cast<size_t>(byStart[0].index)].size());
    EXPECT_EQ(TallyText(Compare(e, byStart)), "-1/+1");
}

// Keyword ids in place of indexes: equal reports stay equal, order kept.
TEST(Verification, MapKeysKeepsTheOrder) {
    const Case c = CaseFor(ALG_BOM);
    Expectation e = ExpectFor(ALG_BOM, c);
    std::vector<int> keys = {40, 30, 20, 10, 40};
    const Reports before = e.want;
    MapKeys(e, keys);
    ASSERT_EQ(e.want.size(), before.size());
    for (size_t k = 0; k < before.size(); ++k) {
        EXPECT_EQ(e.want[k].index, keys[static_cast<size_t>(before[k].index)]);
        EXPECT_EQ(e.want[k].pos, before[k].pos);
    }
    EXPECT_TRUE(Compare(e, e.want).Ok());
}

namespace {

// Brute force that loses its first report of every scan.
class LosesOne : public CBF {
public:
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override {
        struct Skip {
            MatchCallback cb;
            void* user;
            bool skipped;
        } skip{callback, userData, false};
        return CBF::Scan(
            text, length,
            [](int index, int pos, void* u) {
                auto* s = static_cast<Skip*>(u);
                if (!s->skipped) {
                    s->skipped = true;
                    return 0;
                }
                return s->cb(index, pos, s->user);
            },
            &skip);
    }
};

struct Row {
    AlgorithmRun run;
};

int Keep(const AlgorithmEntry& e, void* user) {
    static_cast<Row*>(user)->run = MakeAlgorithmRun(e);
    return 1;
}

}  // namespace

// The runner checks every pass: a right matcher passes, one that loses a
// report fails each pass by one missing report; with verification off
// nothing is checked.
TEST(Verification, RunnerChecksEveryPass) {
    TempRoot root;
    WriteFileBytes(root / "k.txt", "7\t2\the\n9\t3\tshe\n");
    WriteFileBytes(root / "d.txt", "ushers she he");
    for (int variant = 0; variant < 3; ++variant) {
        CBenchmark bench(256, (root / "out").c_str());
        bench.SetVerification(variant != 2);
        ASSERT_EQ(bench.AddAlgorithm(ALG_BF, variant == 1 ? new LosesOne : new CBF), 1);
        ASSERT_EQ(bench.LoadPatterns((root / "k.txt").c_str()), 1);
        ASSERT_EQ(bench.ScanFile((root / "d.txt").c_str(), false, 3), 1);
        Row row;
        ASSERT_EQ(bench.VisitEntry(ALG_BF, &Keep, &row), 1);
        const AlgorithmRun& r = row.run;
        RunRecord record;
        record.runs.push_back(r);
        if (variant == 0) {
            EXPECT_EQ(r.VerificationStatus(), "ok");
            EXPECT_EQ(r.checkedPasses, 3);
            EXPECT_TRUE(r.failedChecks.empty());
            EXPECT_FALSE(AnyVerificationFailed(record));
        } else if (variant == 1) {
            EXPECT_EQ(r.VerificationStatus(), "failed");
            EXPECT_EQ(r.FailedPasses(), 3);
            EXPECT_EQ(TallyText(r.worst), "-1/+0");
            EXPECT_TRUE(AnyVerificationFailed(record));
            EXPECT_NE(FormatResultTable(record, true).find("  -1/+0  "), std::string::npos);
            EXPECT_NE(RunCsv(record).find(",failed,1,0,0,"), std::string::npos);
        } else {
            EXPECT_EQ(r.VerificationStatus(), "off");
            EXPECT_EQ(r.checkedPasses, 0);
        }
    }
}

// BF that goes wrong on some passes only: on its third scan it drops the
// first report, on its fourth it gives the first two in the wrong order.
class WrongSometimes : public CBF {
public:
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override {
        struct Hold {
            MatchCallback cb;
            void* user;
            int scan;
            int seen = 0;
            int held = -1, heldPos = 0;
        } h{callback, userData, ++m_scans};
        const int r = CBF::Scan(
            text, length,
            [](int index, int pos, void* u) {
                auto* s = static_cast<Hold*>(u);
                const int k = s->seen++;
                if (s->scan == 3 && k == 0) return 0;
                if (s->scan == 4 && k == 0) {
                    s->held = index;
                    s->heldPos = pos;
                    return 0;
                }
                const int out = s->cb(index, pos, s->user);
                if (s->held >= 0) {
                    s->cb(s->held, s->heldPos, s->user);
                    s->held = -1;
                }
                return out;
            },
            &h);
        return r;
    }

private:
    int m_scans = 0;
};

// A pass is checked by its digest only when it reported what the first pass
// did in the same order; a pass that differs is compared in full and says
// how it differs, whichever passes agree around it.
TEST(Verification, APassThatDiffersFromTheFirstIsCheckedInFull) {
    TempRoot root;
    WriteFileBytes(root / "k.txt", "7\t2\the\n9\t3\tshe\n");
    WriteFileBytes(root / "d.txt", "ushers she he");
    CBenchmark bench(256, (root / "out").c_str());
    ASSERT_EQ(bench.AddAlgorithm(ALG_BF, new WrongSometimes), 1);
    ASSERT_EQ(bench.LoadPatterns((root / "k.txt").c_str()), 1);
    ASSERT_EQ(bench.ScanFile((root / "d.txt").c_str(), false, 6), 1);
    Row row;
    ASSERT_EQ(bench.VisitEntry(ALG_BF, &Keep, &row), 1);
    const AlgorithmRun& r = row.run;
    EXPECT_EQ(r.checkedPasses, 6);
    ASSERT_EQ(r.failedChecks.size(), 2u);
    EXPECT_EQ(r.failedChecks[0].pass, 2);
    EXPECT_EQ(TallyText(r.failedChecks[0].tally), "-1/+0");
    EXPECT_EQ(r.failedChecks[1].pass, 3);
    EXPECT_EQ(TallyText(r.failedChecks[1].tally), "~2");
    EXPECT_TRUE(r.PassTally(4).Ok());
    // The summaries say the same: a pass with a report less has fewer, the
    // reordered one the same multiset in another sequence.
    const std::vector<PassSummary>& s = bench.Entries()[0].passSummaries;
    EXPECT_EQ(s[2].reports, s[0].reports - 1);
    EXPECT_EQ(s[3].digest, s[0].digest);
    EXPECT_NE(s[3].sequence, s[0].sequence);
    EXPECT_EQ(s[5].sequence, s[0].sequence);
}

// DESIGN.md's semantics table says, for every algorithm, what its row here
// says.
TEST(Verification, DesignNoteTableMatchesTheRows) {
    const char* dir = std::getenv("VELMARK_SOURCE_DIR");
    if (dir == nullptr) GTEST_SKIP() << "VELMARK_SOURCE_DIR not set";
    const std::string design = ReadFileBytes(std::string(dir) + "/DESIGN.md");
    ASSERT_FALSE(design.empty());
    for (AlgorithmId id : AllAlgorithms()) {
        const AlgorithmInfo& s = SemanticsOf(id);
        const std::string row = "| " + GetAlgorithmName(s.id) + " | ";
        const size_t at = design.find(row);
        ASSERT_NE(at, std::string::npos) << row;
        const std::string line = design.substr(at, design.find('\n', at) - at);
        EXPECT_NE(line.find(std::string("| ") + s.reports + " |"), std::string::npos) << line;
    }
}
