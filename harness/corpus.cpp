/*
 * Builds the key file and the data file of a named corpus from files that installed Debian
 * packages provide. BuildCorpus first checks the corpus's packages against the dpkg status file,
 * then MakeMaterial chooses by name the function that fills a Material with keys, one copy of the
 * data and the source paths. The keys are then written one to a line, and the data is repeated up
 * to the length asked. Failures come back as false with the cause in error, passed up unchanged
 * from the function that met them. Lists are kept in a fixed order throughout, so the same
 * installed files give the same corpus.
 */
#include "harness/corpus.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "util/atomic_file.h"
#include "util/crt_rand.h"

namespace {

// Ends in a slash because the names of list files are appended to it directly.
constexpr const char* kDpkgInfo = "/var/lib/dpkg/info/";
constexpr const char* kDpkgStatus = "/var/lib/dpkg/status";
// The largest file of material read whole: the biggest today is 3 MB.
constexpr long long kMaxMaterialFile = 256LL << 20;

// A file of material, read whole. Only regular files: a FIFO or a device
// put in place of a package's file must not hang or fill the memory.
bool ReadMaterial(const std::string& path, std::string& out, std::string& error) {
    // Checked before the file is opened, since opening a FIFO for reading can block until a writer
    // comes.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxMaterialFile) {
        error = path + ": " + (S_ISREG(st.st_mode) ? "larger than 256 MB" : "not a regular file");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    // The buffer takes the size that stat gave, so a file that has since become shorter fails as a
    // short read. An empty file succeeds with an empty text.
    out.assign(static_cast<size_t>(st.st_size), '\0');
    if (!in || !in.read(out.data(), st.st_size)) {
        error = path + ": cannot be read";
        return false;
    }
    return true;
}

// The files a package installed, from its list in the package database
// (named "<pkg>.list", or "<pkg>:<arch>.list" for a multi-arch package).
std::vector<std::string> PackageFiles(const std::string& package) {
    // The plain name is tried without checking that it exists: a list that cannot be opened yields
    // no lines, so an unknown package gives an empty result rather than an error.
    std::vector<std::string> names = {package + ".list"};
    if (DIR* d = opendir(kDpkgInfo)) {
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            // The colon belongs to the prefix: for libc6 it admits "libc6:amd64.list" but not
            // "libc6-dev:amd64.list".
            if (n.rfind(package + ":", 0) == 0 && n.size() > 5 && n.compare(n.size() - 5, 5, ".list") == 0)
                names.push_back(n);
        }
        closedir(d);
    }
    std::vector<std::string> files;
    for (const std::string& n : names) {
        std::ifstream in(std::string(kDpkgInfo) + n);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) files.push_back(line);
    }
    // readdir gives names in no fixed order, and the lists of two architectures can name the same
    // path. Sorting settles the order that the callers build keys and data in, and unique needs
    // equal paths side by side.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

// stat follows links, so a link to a regular file counts as one.
bool IsRegular(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// For a path without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole
// string is returned.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The package's regular files in folder whose names pass keep, sorted.
std::vector<std::string> FilesIn(const std::string& package, const std::string& folder,
                                 bool (*keep)(const std::string& base)) {
    // folder must end in a slash. Any further slash after it means a subfolder, whose files are
    // left out. IsRegular comes last in the test so that only paths which passed the text checks
    // cost a stat call.
    std::vector<std::string> out;
    for (const std::string& f : PackageFiles(package))
        if (f.size() > folder.size() && f.compare(0, folder.size(), folder) == 0 &&
            f.find('/', folder.size()) == std::string::npos && keep(BaseName(f)) && IsRegular(f))
            out.push_back(f);
    return out;
}

// Keeps a fortunes text such as "literature" and drops the index "literature.dat" that lies beside
// it.
bool NoExtension(const std::string& base) { return base.find('.') == std::string::npos; }

// A newline at the very end adds no empty line, while empty lines in between are kept. A carriage
// return before the newline is removed, or it would become part of the key.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool AllLetters(const std::string& w) {
    // Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 0x61. The neighbours
    // of the letters stay outside: '@' becomes 0x60 and '[' becomes 0x7B. Bytes from 0x80 up keep
    // their top bit and fail, so accented words are refused, as are words with an apostrophe.
    return std::all_of(w.begin(), w.end(), [](unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

// What a corpus is made of before it is written.
struct Material {
    std::vector<std::string> keys;
    std::string data;  // repeated to the length asked
    std::vector<std::string> sources;
};

// Appends the files in the order given with nothing between them. On failure m keeps what was read
// so far, so the caller must give it up.
bool ReadAll(const std::vector<std::string>& paths, Material& m, std::string& error) {
    for (const std::string& p : paths) {
        std::string text;
        if (!ReadMaterial(p, text, error)) return false;
        m.data += text;
        m.sources.push_back(p);
    }
    return true;
}

constexpr const char* kWords = "/usr/share/dict/american-english";

// Keeps the order of the file and the first of equal words; "Mark" and "mark" count as two.
// minLength is in bytes, which equals letters here because AllLetters admits ASCII only.
std::vector<std::string> DictionaryWords(const std::string& text, size_t minLength) {
    std::vector<std::string> words;
    std::set<std::string> seen;
    for (const std::string& w : Lines(text))
        if (w.size() >= minLength && AllLetters(w) && seen.insert(w).second) words.push_back(w);
    return words;
}

bool EnglishMaterial(Material& m, std::string& error) {
    std::string words;
    if (!ReadMaterial(kWords, words, error)) return false;
    m.sources.push_back(kWords);
    m.keys = DictionaryWords(words, 4);
    const std::vector<std::string> texts = FilesIn("fortunes", "/usr/share/games/fortunes/", NoExtension);
    if (texts.empty()) {
        error = "the fortunes package's texts are not installed";
        return false;
    }
    return ReadAll(texts, m, error);
}

constexpr const char* kSuffixes = "/usr/share/publicsuffix/public_suffix_list.dat";

// A log of URLs: hosts of dictionary words under the public suffixes, and
// paths of words, drawn from a private copy of the bench's random stream
// (started where the stream starts), so the log is the same everywhere and
// the process-wide stream is left alone.
std::string UrlLog(const std::vector<std::string>& words, const std::vector<std::string>& suffixes, size_t bytes) {
    static const char* const kSub[] = {"", "www.", "mail.", "cdn.", "api.", "static."};
    uint32_t state = 1;
    // Joins two draws into one wider number before reducing it, so that long lists can be reached
    // beyond a single draw's range: hi 1 and lo 5 make 32773, which for n = 6 picks index 1. n
    // must not be 0; DomainsMaterial refuses empty lists before it calls UrlLog.
    auto pick = [&state](size_t n) {
        // The two initialisers run in this order, hi first. Both calls inside one expression could
        // be evaluated in either order, and the log would then depend on the compiler.
        const uint32_t hi = static_cast<uint32_t>(CrtRandNext(state)), lo = static_cast<uint32_t>(CrtRandNext(state));
        return static_cast<size_t>((hi << 15 | lo) % n);
    };
    std::string log;
    log.reserve(bytes + 256);
    // Stops only after a whole line, so the log may run a little past bytes; the reserve leaves
    // room for that.
    while (log.size() < bytes) {
        log += "GET http://";
        log += kSub[pick(6)];
        log += words[pick(words.size())];
        log += suffixes[pick(suffixes.size())];
        log += '/';
        log += words[pick(words.size())];
        log += '/';
        log += words[pick(words.size())];
        log += ".html HTTP/1.1 200\n";
    }
    return log;
}

bool DomainsMaterial(Material& m, std::string& error) {
    std::string list, words;
    if (!ReadMaterial(kSuffixes, list, error) || !ReadMaterial(kWords, words, error)) return false;
    m.sources = {kSuffixes, kWords};
    std::set<std::string> seen;
    for (std::string rule : Lines(list)) {
        // Empty lines and the list's "//" comment lines carry no rule.
        if (rule.empty() || rule.rfind("//", 0) == 0) continue;
        // The marks of exception and wildcard rules are stripped to leave a plain name: "*.ck"
        // becomes "ck" and then the key ".ck". A name listed both with and without a mark gives
        // the same key twice, which seen reduces to one.
        if (rule[0] == '!') rule.erase(0, 1);
        if (rule.rfind("*.", 0) == 0) rule.erase(0, 2);
        // Internationalised names are left to the chinese corpus: these are
        // the short ASCII keys.
        if (rule.empty() || std::any_of(rule.begin(), rule.end(), [](unsigned char c) { return c >= 0x80; }))
            continue;
        const std::string key = "." + rule;
        if (seen.insert(key).second) m.keys.push_back(key);
    }
    std::vector<std::string> lower;
    for (std::string w : DictionaryWords(words, 3)) {
        // DictionaryWords also lets capitals through; host names here are built from small letters
        // only.
        if (!std::all_of(w.begin(), w.end(), [](unsigned char c) { return c >= 'a' && c <= 'z'; })) continue;
        lower.push_back(std::move(w));
    }
    if (m.keys.empty() || lower.empty()) {
        error = std::string(kSuffixes) + ": no suffixes or no words to build URLs from";
        return false;
    }
    // The log is drawn from the full list of suffixes, before BuildCorpus cuts the keys to
    // maxKeys, so a smaller key limit leaves the data the same. BuildCorpus repeats these 4 MiB as
    // needed.
    m.data = UrlLog(lower, m.keys, 4u << 20);
    return true;
}

// Runs of 8 to 64 printable ASCII bytes, as "strings -n 8" finds them.
void PrintableRuns(const std::string& bytes, std::set<std::string>& seen, std::vector<std::string>& out,
                   size_t limit) {
    // seen and out carry over between calls: a string found in several files is kept once, and
    // limit bounds the total rather than the share of one file.
    size_t start = 0;
    // The index goes one past the last byte, and that position counts as not printable, so a run
    // that reaches the end of the file is closed too.
    for (size_t i = 0; i <= bytes.size() && out.size() < limit; ++i) {
        const bool printable = i < bytes.size() && bytes[i] >= 0x20 && bytes[i] < 0x7f;
        if (printable) continue;
        const size_t n = i - start;
        // A run beyond 64 bytes is dropped whole, not cut. With a zero byte at 0, letters at 1 to
        // 8 and a zero byte at 9, start is 1 and i is 9, so n is 8 and the run is kept.
        if (n >= 8 && n <= 64) {
            std::string s = bytes.substr(start, n);
            if (seen.insert(s).second) out.push_back(std::move(s));
        }
        start = i + 1;
    }
}

bool BinaryMaterial(Material& m, std::string& error) {
    constexpr size_t kKeys = 5000;
    std::set<std::string> seen;
    // The executables come in sorted order and reading stops once 5000 keys are found, so sources
    // names just the files that were read.
    for (const std::string& exe : FilesIn("coreutils", "/usr/bin/", [](const std::string&) { return true; })) {
        std::string bytes;
        if (!ReadMaterial(exe, bytes, error)) return false;
        m.sources.push_back(exe);
        PrintableRuns(bytes, seen, m.keys, kKeys);
        if (m.keys.size() >= kKeys) break;
    }
    const std::pair<const char*, const char*> libraries[] = {
        {"libc6", "libc.so.6"}, {"libstdc++6", "libstdc++.so.6"}, {"libssl3", "libcrypto.so.3"}};
    for (const auto& [package, name] : libraries) {
        // The name must match in full, and if several listed paths have it, the last in sorted
        // order is taken. It may be a link to the versioned library, which ReadMaterial follows.
        std::string found;
        for (const std::string& f : PackageFiles(package))
            if (BaseName(f) == name) found = f;
        if (found.empty()) {
            error = std::string(name) + " of the package " + package + " is not installed";
            return false;
        }
        std::string bytes;
        if (!ReadMaterial(found, bytes, error)) return false;
        m.data += bytes;
        m.sources.push_back(found);
    }
    if (m.keys.empty()) {
        error = "no printable strings in the coreutils executables";
        return false;
    }
    return true;
}

constexpr const char* kJieba = "/usr/lib/python3/dist-packages/jieba/dict.txt";

// A word of two or more CJK ideographs (U+4E00..U+9FFF: three UTF-8 bytes,
// a lead byte from 0xE4 to 0xE9).
bool ChineseWord(const std::string& w) {
    // Six bytes are two characters. The multiple of three also keeps w[i + 1] and w[i + 2] inside
    // the string below.
    if (w.size() < 6 || w.size() % 3 != 0) return false;
    for (size_t i = 0; i < w.size(); i += 3) {
        const auto b0 = static_cast<unsigned char>(w[i]), b1 = static_cast<unsigned char>(w[i + 1]),
                   b2 = static_cast<unsigned char>(w[i + 2]);
        if (b0 < 0xE4 || b0 > 0xE9 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return false;
    }
    return true;
}

bool ChineseMaterial(Material& m, std::string& error) {
    constexpr size_t kKeys = 20000;
    std::string dict;
    if (!ReadMaterial(kJieba, dict, error)) return false;
    m.sources.push_back(kJieba);
    // "word frequency tag": the most frequent words first, file order between equals.
    std::vector<std::pair<long long, std::string>> words;
    std::set<std::string> seen;
    for (const std::string& line : Lines(dict)) {
        std::istringstream fields(line);
        std::string word;
        long long frequency = 0;
        // A line without a word and a number is skipped. The insert into seen comes last, so only
        // accepted words are remembered, and of a repeated word the first line's frequency counts.
        if (fields >> word >> frequency && ChineseWord(word) && seen.insert(word).second)
            words.emplace_back(frequency, word);
    }
    // A stable sort matters because the list is cut at kKeys next: with std::sort the order among
    // equal frequencies is unspecified, and so would be which of them survive the cut.
    std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < words.size() && i < kKeys; ++i) m.keys.push_back(words[i].second);
    const std::vector<std::string> texts = FilesIn("fortunes-zh", "/usr/share/games/fortunes/", NoExtension);
    if (texts.empty()) {
        error = "the fortunes-zh package's texts are not installed";
        return false;
    }
    if (m.keys.empty()) {
        error = std::string(kJieba) + ": no words";
        return false;
    }
    return ReadAll(texts, m, error);
}

// The names must match those in Corpora(): a corpus added to that table needs a branch here too,
// or building it ends in the error below.
bool MakeMaterial(const std::string& name, Material& m, std::string& error) {
    if (name == "english") return EnglishMaterial(m, error);
    if (name == "domains") return DomainsMaterial(m, error);
    if (name == "binary") return BinaryMaterial(m, error);
    if (name == "chinese") return ChineseMaterial(m, error);
    error = "unknown corpus " + name;
    return false;
}

}  // namespace

// The table is built on the first call and not changed afterwards, so the pointers FindCorpus
// hands out stay valid while the program runs.
const std::vector<CorpusInfo>& Corpora() {
    static const std::vector<CorpusInfo> corpora = {
        {"english", "dictionary words of 4+ letters over English prose (many matches)", {"wamerican", "fortunes"}},
        {"domains", "domain suffixes (.co.uk) over a log of URLs (short keys, dense matches)",
         {"publicsuffix", "wamerican"}},
        {"binary", "printable strings of executables over shared libraries",
         {"coreutils", "libc6", "libstdc++6", "libssl3"}},
        {"chinese", "frequent Chinese words over Chinese prose and poems (multi-byte UTF-8)",
         {"python3-jieba", "fortunes-zh"}},
    };
    return corpora;
}

// The match is exact, including case; nullptr means there is no such corpus.
const CorpusInfo* FindCorpus(const std::string& name) {
    for (const CorpusInfo& c : Corpora())
        if (name == c.name) return &c;
    return nullptr;
}

// Reads the status file one package entry at a time, entries being separated by an empty line, and
// returns the first installed match. The result is "" when the package is absent or the file
// cannot be opened. Each call reads from the start of the file.
std::string InstalledPackageVersion(const std::string& package) {
    std::ifstream in(kDpkgStatus);
    std::string line, name, version;
    bool installed = false;
    // Can be judged only at the end of an entry, when its name, status and version have all been
    // seen.
    auto done = [&] { return name == package && installed && !version.empty(); };
    while (std::getline(in, line)) {
        if (line.empty()) {
            if (done()) return version;
            // Without this reset, a version or status could carry over into an entry that lacks
            // the field.
            name.clear();
            version.clear();
            installed = false;
        } else if (line.rfind("Package: ", 0) == 0) {
            name = line.substr(9);
        } else if (line.rfind("Status: ", 0) == 0) {
            // "install ok installed" passes and "deinstall ok config-files" does not;
            // "not-installed" ends in the same nine letters and so is excluded separately. The
            // size test keeps line.size() - 9 from wrapping on a bare "Status: ", which has eight
            // characters.
            installed = line.size() >= 9 && line.compare(line.size() - 9, 9, "installed") == 0 &&
                        line.find("not-installed") == std::string::npos;
        } else if (line.rfind("Version: ", 0) == 0) {
            version = line.substr(9);
        }
    }
    // The last entry may end with the file instead of an empty line, so it is judged once more
    // here.
    return done() ? version : "";
}

// The missing packages joined by ", " in table order; "" means that the corpus can be built.
std::string CorpusMissing(const CorpusInfo& corpus) {
    std::string missing;
    for (const char* p : corpus.packages)
        if (InstalledPackageVersion(p).empty()) missing += (missing.empty() ? "" : ", ") + std::string(p);
    return missing;
}

std::string CorpusListText() {
    std::string text;
    for (const CorpusInfo& c : Corpora()) {
        std::string packages;
        for (const char* p : c.packages) packages += (packages.empty() ? "" : ", ") + std::string(p);
        const std::string missing = CorpusMissing(c);
        // Pads the name to nine columns, the indent of the second line: "english" gets two spaces
        // and "binary" three. A name must not be longer than nine characters, or the unsigned
        // subtraction would wrap.
        text += std::string(c.name) + std::string(9 - std::strlen(c.name), ' ') + c.description + "\n" +
                "         packages: " + packages + "; " + (missing.empty() ? "ready" : "missing: " + missing) + "\n";
    }
    return text;
}

bool BuildCorpus(const CorpusInfo& corpus, const std::string& folder, long long dataBytes, int maxKeys,
                 BuiltCorpus& out, std::string& error, const std::atomic<bool>* stop) {
    const std::string missing = CorpusMissing(corpus);
    if (!missing.empty()) {
        error = std::string("corpus ") + corpus.name + " needs the Debian packages " + missing +
                " (scripts/install_deps.sh installs them)";
        return false;
    }
    Material m;
    if (!MakeMaterial(corpus.name, m, error)) return false;
    // The write loop below takes a remainder by the size of the data, so it must not be zero.
    if (m.data.empty()) {
        error = std::string("corpus ") + corpus.name + ": its texts are empty";
        return false;
    }
    // A maxKeys of 0 or less means no limit. The cut keeps the front of the list, which for the
    // chinese corpus is the most frequent words.
    if (maxKeys > 0 && m.keys.size() > static_cast<size_t>(maxKeys)) m.keys.resize(static_cast<size_t>(maxKeys));

    out = BuiltCorpus();
    out.keyFile = folder + "/" + corpus.name + "_keys.txt";
    out.dataFile = folder + "/" + corpus.name + "_data.txt";
    out.sources = m.sources;
    for (const char* p : corpus.packages) out.packages.emplace_back(p, InstalledPackageVersion(p));

    CAtomicFile keys, data;
    if (!keys.Open(out.keyFile)) {
        error = keys.Error();
        return false;
    }
    out.keyLenMin = static_cast<int>(m.keys.front().size());
    for (size_t i = 0; i < m.keys.size(); ++i) {
        const std::string& k = m.keys[i];
        out.keyLenMin = std::min(out.keyLenMin, static_cast<int>(k.size()));
        out.keyLenMax = std::max(out.keyLenMax, static_cast<int>(k.size()));
        // Index, length in bytes and key, separated by tabs: ".co.uk" as the first key is written
        // as 0, 6, .co.uk. A Chinese word of two characters also has length 6.
        if (!keys.Write(std::to_string(i) + "\t" + std::to_string(k.size()) + "\t" + k + "\n")) {
            error = keys.Error();
            return false;
        }
    }
    out.keyCount = static_cast<int>(m.keys.size());
    if (!data.Open(out.dataFile)) {
        error = data.Error();
        return false;
    }
    // The material over and over, a block at a time, cut at the length asked.
    for (long long written = 0; written < dataBytes;) {
        // Looked at once per block, so a stop takes effect after at most 1 MiB more. It returns
        // before either Commit.
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            error = "stopped";
            return false;
        }
        // A block ends at 1 MiB, at the end of the material or at the length asked, whichever
        // comes first. With 2.5 MiB of material and 3 MiB asked, the blocks are 1, 1 and 0.5 MiB,
        // then 0.5 MiB from the start again. The final cut goes by bytes and may split a
        // multi-byte character.
        const size_t at = static_cast<size_t>(written % static_cast<long long>(m.data.size()));
        const size_t n = static_cast<size_t>(
            std::min<long long>(dataBytes - written, static_cast<long long>(std::min<size_t>(m.data.size() - at, 1u << 20))));
        if (!data.Write(std::string_view(m.data).substr(at, n))) {
            error = data.Error();
            return false;
        }
        written += static_cast<long long>(n);
    }
    out.dataBytes = dataBytes;
    // Neither file is committed until both have been written in full, so a failed write or a stop
    // ends the build before this point.
    if (!keys.Commit()) {
        error = keys.Error();
        return false;
    }
    if (!data.Commit()) {
        error = data.Error();
        return false;
    }
    return true;
}
