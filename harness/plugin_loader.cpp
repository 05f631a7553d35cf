/*
 * Turns a shared library named by path into a registered algorithm and runs it behind the common
 * matcher interface. LoadPluginAlgorithm drives the loading: the library is opened, its descriptor
 * checked and translated into a registry row, and a factory lambda is registered with it. That
 * lambda and the matchers it makes share ownership of the library, so the plugin's code stays
 * mapped while one of them is alive. Scan needs a successful Init first. During a scan OnMatch
 * stands between the plugin and the caller's callback, and the first fault it sees is kept in the
 * matcher.
 */
#include "harness/plugin_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "harness/run_json.h"

namespace {

// The descriptor's size up to and including the last member of version 1.
constexpr size_t kVersion1Size = offsetof(velmark_plugin, free_state) + sizeof(velmark_plugin::free_state);

// Explicit character ranges keep the answer independent of the locale. A name of 32 characters
// passes, one of 33 does not, and "9fast" fails on its first character.
bool NameIsSound(const char* name) {
    if (name == nullptr) return false;
    const size_t n = std::strlen(name);
    if (n == 0 || n > 32) return false;
    if (!((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = name[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::string DescriptorProblem(const velmark_plugin* d) {
    if (d == nullptr) return "its descriptor function returned no descriptor";
    // Version and size are looked at before the other members, because a descriptor of another
    // layout may not have those members where this build expects them.
    if (d->api_version != VELMARK_PLUGIN_API_VERSION)
        return "it speaks plugin interface version " + std::to_string(d->api_version) + ", this Velmark speaks " +
               std::to_string(VELMARK_PLUGIN_API_VERSION);
    // Only a smaller size is refused: a descriptor with members appended after free_state still
    // loads, and the extra ones are ignored.
    if (d->struct_size < kVersion1Size)
        return "its descriptor is " + std::to_string(d->struct_size) + " bytes, version 1 needs " +
               std::to_string(kVersion1Size);
    if (!NameIsSound(d->name))
        return "its name must be 1 to 32 letters, digits, '_' or '-', starting with a letter";
    // The named constants are taken as the highest value of their kind here and in the next two
    // checks; a new, greater value is refused until its limit moves.
    if (d->reports > VELMARK_REPORTS_END) return "unknown position convention " + std::to_string(d->reports);
    if (d->coverage > VELMARK_SUBSET) return "unknown coverage " + std::to_string(d->coverage);
    if (d->order > VELMARK_ORDER_POSITION_INDEX_DESC) return "unknown order " + std::to_string(d->order);
    if (d->accepts_empty_set > 1) return "accepts_empty_set must be 0 or 1";
    // A max_key_len of 0 means no upper limit, so min 4 with max 0 passes, min 4 with max 4 takes
    // exactly one length, and min 4 with max 3 is refused.
    if (d->max_key_len != 0 && d->max_key_len < d->min_key_len)
        return "max_key_len " + std::to_string(d->max_key_len) + " is below min_key_len " +
               std::to_string(d->min_key_len) + ": no keyword would be accepted";
    if (d->init == nullptr || d->scan == nullptr || d->free_state == nullptr)
        return "init, scan and free_state must all be given";
    return "";
}

std::shared_ptr<CPluginLibrary> CPluginLibrary::Load(const std::string& path, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return nullptr;
    }
    // dlopen looks a name without a slash up in the library path: a plugin
    // is always the file named, so give it one.
    const std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    // The object exists before dlopen so that each later return of nullptr runs its destructor,
    // which closes the handle.
    std::shared_ptr<CPluginLibrary> lib(new (std::nothrow) CPluginLibrary());
    if (lib == nullptr) {
        error = path + ": out of memory";
        return nullptr;
    }
    lib->m_path = path;
    // Clears an error left by an earlier dl call, so that the text read below belongs to this
    // dlopen.
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of in the middle of a
    // scan. RTLD_LOCAL keeps the plugin's symbols from resolving those of libraries loaded later.
    lib->m_handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib->m_handle == nullptr) {
        const char* why = dlerror();
        error = path + ": cannot be loaded (" + (why != nullptr ? why : "unknown reason") + ")";
        return nullptr;
    }
    void* entry = dlsym(lib->m_handle, VELMARK_PLUGIN_ENTRY);
    if (entry == nullptr) {
        error = path + ": exports no " + VELMARK_PLUGIN_ENTRY + " function: not a Velmark plugin";
        return nullptr;
    }
    lib->m_desc = reinterpret_cast<velmark_plugin_descriptor_fn>(entry)();
    const std::string problem = DescriptorProblem(lib->m_desc);
    if (!problem.empty()) {
        error = path + ": " + problem;
        return nullptr;
    }
    lib->m_sha256 = FileSha256(path);
    return lib;
}

CPluginLibrary::~CPluginLibrary() {
    if (m_handle != nullptr) dlclose(m_handle);
}

CPluginMatcher::CPluginMatcher(std::shared_ptr<CPluginLibrary> library) : m_library(std::move(library)) {}

CPluginMatcher::~CPluginMatcher() {
    // Runs before m_library is released, so free_state is still mapped. m_ready guards it: a state
    // exists only after an init that returned 0.
    if (m_ready) m_library->Descriptor().free_state(m_state);
}

int CPluginMatcher::Init(int count, int* lengths, unsigned char** patterns) {
    // A second Init frees the old state while the old key copies still exist, and clears m_ready
    // at once so that a failure further down cannot lead to a second free.
    if (m_ready) {
        m_library->Descriptor().free_state(m_state);
        m_ready = false;
    }
    try {
        m_keys.assign(static_cast<size_t>(count < 0 ? 0 : count), std::string());
        m_keyPtrs.assign(m_keys.size(), nullptr);
        m_keyLens.assign(m_keys.size(), 0);
        for (size_t i = 0; i < m_keys.size(); ++i) {
            m_keys[i].assign(reinterpret_cast<const char*>(patterns[i]), static_cast<size_t>(lengths[i]));
            // m_keys already has its final size. Growing it after this point would move the
            // strings, and the bytes of short ones with them, leaving the pointers dangling.
            m_keyPtrs[i] = reinterpret_cast<const unsigned char*>(m_keys[i].data());
            m_keyLens[i] = static_cast<uint32_t>(lengths[i]);
        }
    } catch (const std::bad_alloc&) {
        m_initError = "out of memory for the keywords";
        return -1;
    }
    // The bounds the plugin declared are kept here, so that no plugin ever
    // sees a set it said it cannot take.
    const velmark_plugin& d = m_library->Descriptor();
    if (m_keys.empty() && d.accepts_empty_set == 0) {
        m_initError = Name() + " takes at least one keyword";
        return -1;
    }
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keyLens[i] < d.min_key_len || (d.max_key_len != 0 && m_keyLens[i] > d.max_key_len)) {
            m_initError = "keyword " + std::to_string(i) + " is " + std::to_string(m_keyLens[i]) + " bytes; " +
                          Name() + " takes keywords of " + std::to_string(d.min_key_len) +
                          (d.max_key_len != 0 ? " to " + std::to_string(d.max_key_len) : std::string(" or more")) +
                          " bytes";
            return -1;
        }
    // Zeroed here and terminated again after a failure, so a plugin that writes nothing or fills
    // the whole buffer still gives a readable string.
    char error[512] = {0};
    uint64_t memory = 0;
    void* state = nullptr;
    const int r = m_library->Descriptor().init(m_keyPtrs.data(), m_keyLens.data(),
                                               static_cast<uint32_t>(m_keys.size()), &state, &memory, error,
                                               sizeof error);
    if (r != 0) {
        error[sizeof error - 1] = '\0';
        m_initError = error[0] != '\0' ? error : "its init failed (" + std::to_string(r) + ")";
        return -1;
    }
    m_state = state;
    m_ready = true;
    // A figure of 3000000000 bytes is given as 2147483647; a plain cast could come out negative
    // and look like the -1 of a failure.
    return memory > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(memory);
}

namespace {

// Lives on Scan's stack and reaches OnMatch as the plugin's user pointer, so it is valid only
// until the plugin's scan returns. fault points at the matcher's m_fault.
struct ScanContext {
    MatchCallback callback;
    void* userData;
    uint32_t count;
    uint64_t length;
    bool endPositions;
    std::string* fault;
};

}  // namespace

// Checks a report before the caller sees it. In a text of 10 bytes a start position may be 0 to 9
// and an end position 0 to 10; in an empty text both kinds may only be 0.
int CPluginMatcher::OnMatch(void* user, uint32_t index, uint64_t position) {
    ScanContext& c = *static_cast<ScanContext*>(user);
    // A report the runner could not place would read outside its tables:
    // the scan stops there and the fault is kept.
    const uint64_t last = c.endPositions ? c.length : (c.length == 0 ? 0 : c.length - 1);
    if (index >= c.count || position > last) {
        // The first fault is kept, since later reports may only be its consequences.
        if (c.fault->empty())
            *c.fault = index >= c.count ? "reported keyword index " + std::to_string(index) + " of " +
                                              std::to_string(c.count)
                                        : "reported position " + std::to_string(position) + " in a text of " +
                                              std::to_string(c.length) + " bytes";
        return -1;
    }
    if (c.callback == nullptr) return 0;
    // Both casts fit: index is below a count and position within a length that were ints to begin
    // with.
    return c.callback(static_cast<int>(index), static_cast<int>(position), c.userData);
}

int CPluginMatcher::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (!m_ready || length < 0) return -1;
    ScanContext c{callback, userData, static_cast<uint32_t>(m_keys.size()), static_cast<uint64_t>(length),
                  m_library->Descriptor().reports == VELMARK_REPORTS_END, &m_fault};
    // m_fault is not cleared between scans. Without this flag, a sound scan after a faulty one
    // would return -1 as well.
    const bool faultBefore = !m_fault.empty();
    const int r = m_library->Descriptor().scan(m_state, text, static_cast<size_t>(length), &CPluginMatcher::OnMatch, &c);
    if (r < 0 && m_fault.empty()) m_fault = "its scan failed (" + std::to_string(r) + ")";
    return r < 0 || (!faultBefore && !m_fault.empty()) ? -1 : 0;
}

AlgorithmId LoadPluginAlgorithm(const std::string& path, std::string& error) {
    // The same file named twice (VELMARK_PLUGINS and --plugin) is one algorithm.
    for (AlgorithmId id : AllAlgorithms())
        if (id >= kFirstPluginId && path == InfoOf(id).pluginPath) return id;
    // The check above compares path texts only. "./a.so" after "a.so" is loaded again and then
    // refused because its name is taken; lib going out of scope releases this second load.
    std::shared_ptr<CPluginLibrary> lib = CPluginLibrary::Load(path, error);
    if (lib == nullptr) return -1;
    const std::string name = lib->Name();
    if (FindAlgorithm(name) >= 0) {
        error = path + ": its name " + name + " is already an algorithm's";
        return -1;
    }
    const velmark_plugin& d = lib->Descriptor();
    AlgorithmInfo row{};
    row.needs.nonEmpty = d.accepts_empty_set == 0;
    // Lengths are unsigned 32-bit in the descriptor and int in the row, hence the cap. A
    // max_key_len of 0 passes through unchanged.
    row.needs.shortestMin = static_cast<int>(std::min<uint32_t>(d.min_key_len, INT_MAX));
    row.needs.longestMax = static_cast<int>(std::min<uint32_t>(d.max_key_len, INT_MAX));
    row.needs.why = "the plugin declares what it accepts";
    const bool end = d.reports == VELMARK_REPORTS_END;
    row.reportAt = end ? ReportAt::End : ReportAt::Start;
    row.mapping = end ? ReportMapping::EndOffset : ReportMapping::Exact;
    row.subset = d.coverage == VELMARK_SUBSET;
    switch (d.order) {
        case VELMARK_ORDER_POSITION: row.order = ReportOrder::PosAsc; break;
        case VELMARK_ORDER_POSITION_INDEX_ASC: row.order = ReportOrder::PosIdxAsc; break;
        case VELMARK_ORDER_POSITION_INDEX_DESC: row.order = ReportOrder::PosIdxDesc; break;
        default: row.order = ReportOrder::None; break;
    }
    static const char* const kWords[2][2] = {{"every occurrence", "every occurrence by end offset"},
                                             {"some occurrences, none false", "some occurrences by end offset, none false"}};
    row.reports = kWords[row.subset ? 1 : 0][end ? 1 : 0];
    // The interface does not say on which thread a plugin reports.
    row.threadedReports = true;
    // The lambda holds lib by value, which keeps the library loaded after this function returns.
    return RegisterPlugin(row, name, path, lib->Sha256(),
                          [lib]() -> CPatternMatcher* { return new (std::nothrow) CPluginMatcher(lib); });
}

std::vector<std::string> PluginPathsFromEnvironment() {
    std::vector<std::string> paths;
    const char* env = std::getenv("VELMARK_PLUGINS");
    if (env == nullptr) return paths;
    std::string list = env;
    size_t from = 0;
    // from may equal the size: after the colon of "a.so:" one last empty item is cut, passed over,
    // and the loop ends.
    while (from <= list.size()) {
        const size_t colon = list.find(':', from);
        const std::string item = list.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        if (!item.empty()) paths.push_back(item);
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    return paths;
}
