#include "matchers/reference/hyperscan.h"

#include <hs/hs.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The longest literal the library compiles ("Pattern length exceeds limit."
// above it, Hyperscan 5.4).
constexpr int kMaxLiteral = 16000;

}  // namespace

struct CHyperscan::ScanContext {
    CHyperscan* self;
    const unsigned char* text;
    MatchCallback callback;
    void* userData;
    unsigned long long end;  // end offset (one past the last byte) of the held reports
    bool stopped;
};

CHyperscan::~CHyperscan() { Clear(); }

void CHyperscan::Clear() {
    if (m_scratch != nullptr) hs_free_scratch(m_scratch);
    if (m_db != nullptr) hs_free_database(m_db);
    m_scratch = nullptr;
    m_db = nullptr;
    m_built = false;
    std::vector<int>().swap(m_lengths);
    std::vector<Held>().swap(m_held);
    std::vector<std::string>().swap(m_heads);
}

int CHyperscan::Init(int count, int* lengths, unsigned char** patterns) {
    Clear();
    if (count < 0 || (count > 0 && (lengths == nullptr || patterns == nullptr))) {
        std::printf("Hyperscan Init Error: no pattern arrays\n");
        return -1;
    }
    if (count == 0) {
        m_built = true;  // nothing to find; the library compiles no empty set
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        if (lengths[i] <= 0) {
            std::printf("Hyperscan Init Error: pattern %d is empty; the library compiles no empty literal\n", i);
            return -1;
        }
    }
    if (hs_valid_platform() != HS_SUCCESS) {
        std::printf("Hyperscan Init Error: this processor lacks the SSSE3 the library needs\n");
        return -1;
    }
    std::vector<const char*> exprs;
    std::vector<size_t> lens;
    std::vector<unsigned> ids;
    try {
        exprs.resize(static_cast<size_t>(count));
        lens.resize(static_cast<size_t>(count));
        ids.resize(static_cast<size_t>(count));
        m_lengths.assign(lengths, lengths + count);
        m_heads.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            if (lengths[i] > kMaxLiteral)
                m_heads[i].assign(reinterpret_cast<const char*>(patterns[i]),
                                  static_cast<size_t>(lengths[i] - kMaxLiteral));
        // One end offset holds at most one report per pattern: with room for
        // all of them the scan never allocates.
        m_held.reserve(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        Clear();
        std::printf("Hyperscan Init Error: out of memory\n");
        return -1;
    }
    // A pattern longer than the library takes is compiled as its last
    // kMaxLiteral bytes, and the bytes before them are compared at each match:
    // the end offset, and with it the report order, stays the same.
    for (int i = 0; i < count; ++i) {
        const int head = lengths[i] > kMaxLiteral ? lengths[i] - kMaxLiteral : 0;
        exprs[i] = reinterpret_cast<const char*>(patterns[i]) + head;
        lens[i] = static_cast<size_t>(lengths[i] - head);
        ids[i] = static_cast<unsigned>(i);
    }
    // No HS_FLAG_SOM_LEFTMOST: a literal's start is its end minus its length,
    // and asking the library for start offsets only slows its scan.
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(exprs.data(), nullptr, ids.data(), lens.data(), static_cast<unsigned>(count),
                             HS_MODE_BLOCK, nullptr, &m_db, &error) != HS_SUCCESS) {
        if (error != nullptr) {
            std::printf("Hyperscan Init Error: %s (pattern %d)\n", error->message, error->expression);
            hs_free_compile_error(error);
        } else {
            std::printf("Hyperscan Init Error: the keywords could not be compiled\n");
        }
        m_db = nullptr;
        Clear();
        return -1;
    }
    size_t dbBytes = 0, scratchBytes = 0;
    if (hs_alloc_scratch(m_db, &m_scratch) != HS_SUCCESS || hs_database_size(m_db, &dbBytes) != HS_SUCCESS ||
        hs_scratch_size(m_scratch, &scratchBytes) != HS_SUCCESS) {
        std::printf("Hyperscan Init Error: no scratch space for the database\n");
        Clear();
        return -1;
    }
    m_built = true;
    std::printf("Hyperscan Database Size: %zu Scratch Size: %zu\n", dbBytes, scratchBytes);
    const unsigned long long bytes = static_cast<unsigned long long>(dbBytes) + scratchBytes;
    return ReportMemory(static_cast<long long>(bytes));
}

bool CHyperscan::Flush(ScanContext& ctx) {
    std::vector<Held>& held = ctx.self->m_held;
    if (held.size() > 1)
        std::sort(held.begin(), held.end(), [](const Held& a, const Held& b) {
            return a.length != b.length ? a.length > b.length : a.index < b.index;
        });
    const int end = static_cast<int>(ctx.end);
    for (const Held& h : held) {
        if (ctx.callback(h.index, end - h.length, ctx.userData) < 0) {
            ctx.stopped = true;
            break;
        }
    }
    held.clear();
    return !ctx.stopped;
}

int CHyperscan::OnMatch(unsigned int id, unsigned long long, unsigned long long to, unsigned int, void* context) {
    auto& ctx = *static_cast<ScanContext*>(context);
    if (ctx.callback == nullptr) return 0;
    if (to != ctx.end) {
        if (!ctx.self->m_held.empty() && !Flush(ctx)) return 1;  // non-zero halts the library's scan
        ctx.end = to;
    }
    const int index = static_cast<int>(id);
    const int length = ctx.self->m_lengths[index];
    if (length > kMaxLiteral) {
        const std::string& head = ctx.self->m_heads[index];
        const long long start = static_cast<long long>(to) - length;
        if (start < 0 || std::memcmp(ctx.text + start, head.data(), head.size()) != 0) return 0;
    }
    ctx.self->m_held.push_back(Held{length, index});
    return 0;
}

int CHyperscan::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (!m_built || length <= 0) return 0;
    if (m_db == nullptr) return length;  // the empty set
    ScanContext ctx{this, text, callback, userData, 0, false};
    m_held.clear();
    const hs_error_t r = hs_scan(m_db, reinterpret_cast<const char*>(text), static_cast<unsigned>(length), 0,
                                 m_scratch, &CHyperscan::OnMatch, &ctx);
    if (r == HS_SUCCESS && !m_held.empty()) Flush(ctx);
    if (r != HS_SUCCESS && !ctx.stopped) std::printf("Hyperscan Scan Error: %d\n", static_cast<int>(r));
    if (ctx.stopped || r != HS_SUCCESS) {
        m_held.clear();
        return 0;
    }
    return length;
}
