/*
 * Drives CIniFile through load, lookup, change and save, and compares either the lines it holds or
 * the bytes it writes. Load fills the line list, the getters and setters work on that list in
 * memory, and the disk changes only at Save, which returns 1 or 0 and leaves the cause in
 * SaveError. Section and key names match without regard to case, and lines that no setter touched
 * keep their text and order.
 */
#include "util/ini_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Texts(const CIniFile& ini) {
    std::vector<std::string> out;
    for (const IniLine& l : ini.Lines()) out.push_back(l.text);
    return out;
}

TEST(IniFile, ChangesOneEntryAndKeepsEveryOtherLine) {
    TempRoot root;
    const std::string path = root / "a.ini";
    WriteFileBytes(path, "; note\n[com_config]\nLogical_Cpu_Num=4 ;cpus\n\n");
    CIniFile ini;
    ASSERT_TRUE(ini.Load(path.c_str()));
    EXPECT_EQ(ini.GetInt("COM_CONFIG", "LOGICAL_CPU_NUM", 0), 4);
    ini.SetInt("COM_CONFIG", "LOGICAL_CPU_NUM", 8);
    EXPECT_EQ(ini.Save(path.c_str()), 1);
    // The key keeps the spelling found in the file, not the caller's. The space before the comment
    // goes with the old value, and the bare line feeds of the input come out as CR LF.
    EXPECT_EQ(ReadFileBytes(path), "; note\r\n[com_config]\r\nLogical_Cpu_Num=8;cpus\r\n\r\n");
}

TEST(IniFile, MissingFileGetsSectionAndKey) {
    TempRoot root;
    const std::string path = root / "new.ini";
    CIniFile ini;
    // A failed Load still leaves a usable, empty object: lookups give their defaults and setters
    // build the file from nothing.
    EXPECT_FALSE(ini.Load(path.c_str()));
    EXPECT_STREQ(ini.GetString("COM_CONFIG", "TRAIN_DATA_FILE", ""), "");
    EXPECT_EQ(ini.GetInt("COM_CONFIG", "LOGICAL_CPU_NUM", 0), 0);
    ini.SetInt("COM_CONFIG", "LOGICAL_CPU_NUM", 2);
    ini.Save(path.c_str());
    EXPECT_EQ(ReadFileBytes(path), "[COM_CONFIG]\r\nLOGICAL_CPU_NUM=2\r\n");
    // Save does not create missing folders.
    EXPECT_EQ(ini.Save((root / "no/such/dir/x.ini").c_str()), 0);
}

TEST(IniFile, NewKeyGoesRightUnderItsSection) {
    TempRoot root;
    const std::string path = root / "b.ini";
    WriteFileBytes(path, "[S]\r\nold=1\r\n[T]\r\n");
    CIniFile ini;
    ASSERT_TRUE(ini.Load(path.c_str()));
    ini.SetString("s", "new", "v");
    ini.SetString("U", "k", "x");
    // The new key lands directly after its section line, ahead of old=1, while the unknown section
    // U is appended at the end with its key.
    EXPECT_EQ(Texts(ini), (std::vector<std::string>{"[S]", "new=v", "old=1", "[T]", "[U]", "k=x"}));
}

TEST(IniFile, LookupRules) {
    TempRoot root;
    const std::string path = root / "c.ini";
    WriteFileBytes(path,
                   "[A]\n"
                   "KEY = value\n"
                   "other line\n"
                   "n=12abc\n"
                   "w=abc\n"
                   "[A] ;not the same line\n"
                   "late=1\n"
                   "[A]\n"
                   "later=2\n");
    CIniFile ini;
    ASSERT_TRUE(ini.Load(path.c_str()));
    // Nothing is trimmed.
    EXPECT_STREQ(ini.GetString("A", "KEY ", "d"), " value");
    // The stored key is "KEY " with its trailing space, so the name without the space finds
    // nothing.
    EXPECT_STREQ(ini.GetString("A", "KEY", "d"), "d");
    EXPECT_EQ(ini.GetInt("a", "N", -1), 12);
    // Digits are read up to the first other character, so 12abc gives 12. A value with no leading
    // digits gives 0, and the default of -1 is kept for a missing key.
    EXPECT_EQ(ini.GetInt("A", "w", -1), 0);
    // Only the first matching section line is searched; a section line ends it.
    EXPECT_STREQ(ini.GetString("A", "late", "d"), "d");
    EXPECT_STREQ(ini.GetString("A", "later", "d"), "d");
    // Null arguments fall back to the default pointer itself.
    const char* def = "dflt";
    // Both sides are char pointers, so this compares addresses and not text.
    EXPECT_EQ(ini.GetString(nullptr, "KEY ", def), def);
    EXPECT_EQ(ini.GetString("A", nullptr, def), def);
    ini.SetString("A", nullptr, "v");
    ini.SetString(nullptr, "k", "v");
    // Nine lines were loaded, so neither setter call with a null name added one.
    EXPECT_EQ(ini.Lines().size(), 9u);
    EXPECT_FALSE(ini.Load(nullptr));
    // A failed Load also drops the lines held from the earlier one.
    EXPECT_TRUE(ini.Lines().empty());
}

TEST(IniFile, ClassifiesByThePartBeforeTheComment) {
    EXPECT_EQ(CIniFile::Classify("[x]"), CIniFile::kSectionLine);
    // Brackets are looked for before the equals sign, so this counts as a section although it has
    // the shape of an entry.
    EXPECT_EQ(CIniFile::Classify("a=[x]"), CIniFile::kSectionLine);
    EXPECT_EQ(CIniFile::Classify("a=b"), CIniFile::kEntryLine);
    EXPECT_EQ(CIniFile::Classify("; a=b"), CIniFile::kOtherLine);
    // Cutting at the semicolon leaves "[x", which has no closing bracket.
    EXPECT_EQ(CIniFile::Classify("[x;]"), CIniFile::kOtherLine);
    EXPECT_EQ(CIniFile::Classify(""), CIniFile::kOtherLine);
}

// A path longer than a classic profile line (COM's TRAIN_DATA_FILE under a
// deep folder) is stored and read whole, and a rewrite keeps it one line.
TEST(IniFile, LongLinesAndValuesAreKeptWhole) {
    TempRoot root;
    const std::string path = root / "d.ini";
    const std::string full(254, 'a');
    const std::string longer(300, 'b');
    // Mixes line endings and leaves the last line without one; Load must strip both kinds and
    // still keep "end".
    WriteFileBytes(path, "[S]\n" + full + "\r\n" + longer + "\nend");
    CIniFile ini;
    ASSERT_TRUE(ini.Load(path.c_str()));
    EXPECT_EQ(Texts(ini), (std::vector<std::string>{"[S]", full, longer, "end"}));

    const std::string dataFile = "/" + std::string(300, 'd') + "/" + std::string(200, 'e') + "/RandData.txt";
    ini.SetString("COM_CONFIG", "TRAIN_DATA_FILE", dataFile.c_str());
    EXPECT_EQ(std::string(ini.GetString("COM_CONFIG", "TRAIN_DATA_FILE", "")), dataFile);
    const std::string name(500, 'n');
    // Section, key and value are each 500 characters, so the entry line alone is 1001 long.
    ini.SetString(name.c_str(), name.c_str(), name.c_str());
    EXPECT_EQ(std::string(ini.GetString(name.c_str(), name.c_str(), "")), name);
    ASSERT_EQ(ini.Save(path.c_str()), 1);
    EXPECT_EQ(ini.SaveError(), "");

    CIniFile back;
    ASSERT_TRUE(back.Load(path.c_str()));
    EXPECT_EQ(std::string(back.GetString("COM_CONFIG", "TRAIN_DATA_FILE", "")), dataFile);
    // Changing a different entry forces a rewrite in which the long line has to come through as
    // loaded.
    back.SetInt("COM_CONFIG", "LOGICAL_CPU_NUM", 4);
    ASSERT_EQ(back.Save(path.c_str()), 1);
    // The line breaks on both sides of the match show that the entry was neither split nor joined
    // to a neighbour.
    EXPECT_NE(ReadFileBytes(path).find("\r\nTRAIN_DATA_FILE=" + dataFile + "\r\n"), std::string::npos);
}

TEST(IniFile, SaveNamesThePathAndTheCause) {
    TempRoot root;
    CIniFile ini;
    ini.SetInt("COM_CONFIG", "LOGICAL_CPU_NUM", 2);
    const std::string path = root / "missing/COM_Config.ini";
    EXPECT_EQ(ini.Save(path.c_str()), 0);
    EXPECT_EQ(ini.SaveError(), path + ": No such file or directory");
}

// A device or a FIFO in the profile file's place (or a link to one) is no
// profile file: Load refuses it at once, and Save puts a file of its own in
// the link's place inside the root.
TEST(IniFile, SpecialFilesAreNotLoaded) {
    TempRoot root;
    fs::create_symlink("/dev/zero", root / "zero.ini");
    ASSERT_EQ(mkfifo((root / "fifo.ini").c_str(), 0600), 0);
    // One byte over the limit, so this file is refused for its size although it is a regular file.
    WriteFileBytes(root / "huge.ini", std::string(CIniFile::kMaxFileBytes + 1, ';'));
    for (const char* name : {"zero.ini", "fifo.ini", "huge.ini"}) {
        CIniFile ini;
        EXPECT_FALSE(ini.Load((root / name).c_str())) << name;
        EXPECT_TRUE(ini.Lines().empty()) << name;
    }
    CIniFile ini;
    ini.SetInt("COM_CONFIG", "LOGICAL_CPU_NUM", 2);
    ASSERT_EQ(ini.Save((root / "zero.ini").c_str()), 1);
    EXPECT_FALSE(fs::is_symlink(root / "zero.ini"));
    // The FIFO stands here itself, not behind a link, so Save refuses it instead of replacing it.
    EXPECT_EQ(ini.Save((root / "fifo.ini").c_str()), 0);
    EXPECT_EQ(ini.SaveError(), root / "fifo.ini: a FIFO, not a regular file");
}

}  // namespace
