// The test data generator: random keywords mixing two-byte characters from a
// character table, ASCII letters and arbitrary bytes, with a two-range length
// distribution, and random data into which keyword copies are inserted.
//
// Every draw comes from CrtRand (util/crt_rand.h) in a fixed order, so the
// same parameters give identical files, byte for byte, on every run and
// every machine. The same bytes can be built in memory
// (GenerateKeysToBuffer, GenerateDataToBuffer, GenerateWorkload) for the
// benchmarks; replay the stream from its start with CrtRandReset() first to
// get the files a fresh process writes.
#pragma once

#include <string>
#include <vector>

#include "harness/key_file.h"

struct BenchParams;

class CDataGenerator {
public:
    struct GBEntry {
        unsigned char first, second;  // the two bytes in file order
    };

    // Fills the character table from a file of two-byte records, each
    // followed by "\n" or "\r\n", and the letter table; prints
    // "GBTable size: N". -1 when the file cannot be opened, else 1.
    int ReadGBTable(const char* path);
    // The same parse from bytes in memory, printing nothing.
    void SetGBTable(const std::string& bytes);

    // A new buffer (BuffFree) of length + 1 zeroed bytes whose first length
    // bytes are a keyword; a character drawn at the last position leaves its
    // second half in the extra byte. Null for a negative length, an empty
    // character table or no memory.
    unsigned char* GenKeyword(int length);

    // Writes count keyword records to path, after reading the character table
    // "C:\config\gb.txt". freqRatio is a fraction 0..1. 1, or -1 when the
    // table is missing or empty, path cannot be written, a drawn length is
    // negative or memory runs out.
    int GenKeyFile(const char* path, int count, int lenMin, int lenMax, int freqLenMin, int freqLenMax,
                   double freqRatio);
    // Reads the keywords of keyPath and writes dataBytes random bytes with
    // (keyword count x hitRatio) keyword copies inserted to dataPath. 1, or -1.
    int GenDataFile(const char* keyPath, const char* dataPath, long long dataBytes, double hitRatio);

    // The keyword file's bytes, in memory, from the table already loaded.
    int GenerateKeysToBuffer(int count, int lenMin, int lenMax, int freqLenMin, int freqLenMax, double freqRatio,
                             std::string& out);
    // The data file's bytes, in memory, for keywords already read.
    static int GenerateDataToBuffer(const std::vector<KeyRecord>& keys, long long dataBytes, double hitRatio,
                                    std::string& out);

    const std::vector<GBEntry>& GBTable() const { return m_gbTable; }

    // Why the last GenKeyFile or GenDataFile failed, naming the path and the
    // cause ("PATH: cause"), or "" after a success.
    const std::string& LastError() const { return m_error; }

private:
    int Fail(const std::string& error);

    std::vector<GBEntry> m_gbTable;
    std::string m_error;
    char m_letterTable[52] = {};
};

// The default character table: the 6,763 two-byte GB2312 characters (first
// byte 0xB0..0xF7, second 0xA1..0xFE, without 0xD7FA..0xD7FE) in code order,
// each followed by "\r\n".
std::string DefaultGBTableBytes();

// Writes the default table to path when no file is there; an existing file is
// never touched. 1 when written, 0 when a file was there, -1 on failure with
// *error (when given) set to "PATH: cause".
int EnsureDefaultGBTable(const char* path, std::string* error = nullptr);

// Builds in memory exactly the keyword file and data file that the Settings
// steps write for params (generated data), using the default character table;
// the caller decides where the random stream starts (CrtRandReset()).
// 1, or -1.
int GenerateWorkload(const BenchParams& params, std::string& keyFileBytes, std::string& dataFileBytes);
