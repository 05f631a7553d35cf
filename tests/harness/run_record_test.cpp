#include "harness/run_record.h"

#include <gtest/gtest.h>

namespace {

RunRecord Sample() {
    RunRecord r;
    r.keyFile = "/r/keys, one.txt";
    r.dataFile = "/r/d\"ata\".txt";
    AlgorithmRun bom;
    bom.id = 4;
    bom.name = "BOM";
    bom.initTime = 0.012;
    bom.speed = 812.5;
    bom.memoryBytes = 3 * 1048576;
    bom.memoryMB = 3.0;
    bom.matchCount = 212;
    bom.bytesScanned = 33554432;
    bom.scanTimesMs = {40, 39.99999999};
    AlgorithmRun bf;
    bf.id = 3;
    bf.name = "BF";
    bf.initTime = 0;
    bf.speed = 1000.0;
    bf.memoryBytes = 1;
    bf.memoryMB = 1.0 / 1048576;
    bf.matchCount = 7;
    r.runs = {bom, bf};
    return r;
}

TEST(RunRecord, RowsUseTheListFormatting) {
    const auto row = FormatRow(Sample().runs[0]);
    EXPECT_EQ(row[0], "BOM");
    EXPECT_EQ(row[1], "0.012");
    EXPECT_EQ(row[2], "812.500");
    EXPECT_EQ(row[3], "3.000");
    EXPECT_EQ(row[4], "212");
}

TEST(RunRecord, TableLinesUpByDisplayWidth) {
    EXPECT_EQ(FormatResultTable(Sample()),
              "算法  预处理时间(s)  匹配速度(MB/s)  内存用量(MB)  匹配次数\n"
              "BOM           0.012         812.500         3.000       212\n"
              "BF            0.000        1000.000         0.000         7\n");
}

TEST(RunRecord, CsvAndJson) {
    EXPECT_EQ(RunCsv(Sample()),
              "algorithm,init_time_s,speed_mb_s,memory_mb,matches,scan_times_ms,bytes_scanned,key_file,data_file\n"
              "BOM,0.012,812.500,3.000,212,40;40,33554432,\"/r/keys, one.txt\",\"/r/d\"\"ata\"\".txt\"\n"
              "BF,0.000,1000.000,0.000,7,,0,\"/r/keys, one.txt\",\"/r/d\"\"ata\"\".txt\"\n");
    EXPECT_EQ(RunJson(Sample()),
              "[\n"
              "  {\"algorithm\": \"BOM\", \"id\": 4, \"init_time_s\": 0.012, \"speed_mb_s\": 812.500, "
              "\"memory_mb\": 3.000, \"matches\": 212, \"scan_times_ms\": [40, 40], \"bytes_scanned\": 33554432, "
              "\"key_file\": \"/r/keys, one.txt\", \"data_file\": \"/r/d\\\"ata\\\".txt\"},\n"
              "  {\"algorithm\": \"BF\", \"id\": 3, \"init_time_s\": 0.000, \"speed_mb_s\": 1000.000, "
              "\"memory_mb\": 0.000, \"matches\": 7, \"scan_times_ms\": [], \"bytes_scanned\": 0, "
              "\"key_file\": \"/r/keys, one.txt\", \"data_file\": \"/r/d\\\"ata\\\".txt\"}\n"
              "]\n");
    EXPECT_EQ(RunJson(RunRecord()), "[]\n");
    const RunRecord s = Sample();
    EXPECT_EQ(s.BarNames(), (std::vector<std::string>{"BOM", "BF"}));
    EXPECT_EQ(s.SpeedValues(), (std::vector<double>{812.5, 1000.0}));
}

}  // namespace
