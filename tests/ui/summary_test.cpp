// The summary's lines beyond its four labels.
#include <gtest/gtest.h>

#include "ui/summary_logic.h"

namespace {

std::vector<std::string> Texts(const BenchParams& p) {
    std::vector<std::string> out;
    for (const SummaryLine& l : SummaryDetails(p)) out.push_back(l.text);
    return out;
}

// Every setting that produces the figures: test type and passes, the data,
// isolation and its limits, the algorithms, the files (whole in the tool tip).
TEST(Summary, EverySettingBehindTheFigures) {
    BenchParams p;
    p.m_algIds = {ALG_AC, ALG_BF};
    p.m_randKeyFile = "/r/test_data/key/RandKeys.txt";
    p.m_randDataFile = "/r/test_data/key/RandData.txt";
    EXPECT_EQ(Texts(p), (std::vector<std::string>{"正确性测试", "命中 20%，高频 8-16 占 80%", "不隔离",
                                                  "2 个算法：AC, BF", "RandKeys.txt, RandData.txt"}));
    EXPECT_EQ(SummaryDetails(p)[4].toolTip,
              "关键词文件：/r/test_data/key/RandKeys.txt\n数据文件：/r/test_data/key/RandData.txt");

    p.m_bRandom = false;
    p.m_keyFile = "/data/words";
    p.m_dataFile = "/data/corpus.bin";
    p.m_bCorrect = false;
    p.m_loopNum = 25;
    p.m_isolate = true;
    p.m_memLimitMB = 256;
    EXPECT_EQ(Texts(p), (std::vector<std::string>{"性能测试，循环 25 次", "真实数据", "隔离，不限时，内存 256 MB",
                                                  "2 个算法：AC, BF", "words, corpus.bin"}));
}

}  // namespace
