// CIniFile: a profile file (sections "[name]", entries "key=value", comments
// after ';') held as its list of lines. Lookups compare section and key in
// upper case and trim nothing ('KEY = v' has the key 'KEY ' and the value
// ' v'); only the first section line that matches a name is searched. Writing
// changes or adds one line and writes every other line back unchanged, each
// ended by "\r\n".
//
// Lines, keys and values of any length are read, stored and written whole: a
// path longer than the classic 254-character profile line (the training data
// file's, say) must come back as it was written, not in pieces.
#pragma once

#include <list>
#include <string>

struct IniLine {
    unsigned char kind;  // 1 section line, 2 entry line, 3 any other line
    std::string text;    // the whole line without its line end
};

class CIniFile {
public:
    enum : unsigned char { kSectionLine = 1, kEntryLine = 2, kOtherLine = 3 };

    CIniFile();
    ~CIniFile();
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    // The largest file Load reads; a larger one is no profile file.
    static constexpr size_t kMaxFileBytes = 16u << 20;

    // Discards the lines held, then reads path. False for a null path, a file
    // that cannot be opened, is not a regular file or passes kMaxFileBytes, or
    // memory running out (no lines are held then).
    bool Load(const char* path);
    // Writes every line followed by "\r\n", replacing the file only once it
    // is complete. 1, or 0 when path cannot be written (SaveError says why).
    int Save(const char* path);
    // "PATH: cause" of the last failed Save, or "".
    const std::string& SaveError() const { return m_saveError; }

    // The entry's value, valid until the next GetString or the object's end;
    // def itself when an argument is null or the entry does not exist.
    const char* GetString(const char* section, const char* key, const char* def);
    // The decimal integer at the start of the value (0 when it starts with
    // none, clamped to int); def when the entry does not exist.
    int GetInt(const char* section, const char* key, int def);
    // Changes the entry (keeping its key's case and its comment), or inserts
    // "key=value" right under the section line, or appends the section and the
    // entry at the end. Does nothing when an argument is null.
    void SetString(const char* section, const char* key, const char* value);
    void SetInt(const char* section, const char* key, int value);

    // The lines held, in file order.
    const std::list<IniLine>& Lines() const { return m_lines; }

    // How a line is classified: by the part before its first ';'.
    static unsigned char Classify(const std::string& text);

private:
    using LineIt = std::list<IniLine>::iterator;
    struct Found {
        bool found = false;
        LineIt section;
        LineIt entry;
        std::string key, value, comment;
    };

    LineIt FindSection(const char* name);
    Found FindKey(const char* section, const char* key);
    void AppendLine(const std::string& text);
    void InsertLineAfter(LineIt line, const std::string& text);

    std::list<IniLine> m_lines;
    std::string m_value;  // GetString's answer
    std::string m_saveError;
};
