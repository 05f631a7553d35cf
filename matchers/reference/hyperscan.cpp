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

// Below this many held reports an insertion sort beats std::sort's setup.
constexpr size_t kInsertionSortMax = 16;

// How each pattern's reports are passed on (CHyperscan::m_ends), found by
// which patterns can end at the same offset: one that is the other's suffix.
// Equal patterns end together always, in ascending index order.
void SortEnds(int count, const int* lengths, unsigned char* const* patterns, std::vector<unsigned char>& ends,
              std::vector<int>& groupOf, std::vector<int>& groupFirst, std::vector<int>& members) {
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
    // Ordered by their bytes read from the end (equal ones by index), a
    // pattern's suffixes come before it, and every pattern between a suffix
    // and it ends with that suffix too.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int la = lengths[a], lb = lengths[b];
        for (int k = 1; k <= la && k <= lb; ++k) {
            const unsigned char x = patterns[a][la - k], y = patterns[b][lb - k];
            if (x != y) return x < y;
        }
        return la != lb ? la < lb : a < b;
    });
    auto suffixOf = [&](int s, int p) {
        return lengths[s] <= lengths[p] &&
               std::memcmp(patterns[s], patterns[p] + (lengths[p] - lengths[s]), static_cast<size_t>(lengths[s])) == 0;
    };
    ends.assign(static_cast<size_t>(count), CHyperscan::kEndsAlone);
    groupOf.assign(static_cast<size_t>(count), -1);
    groupFirst.assign(1, 0);
    members.clear();
    // Over the distinct patterns (the first of each run of equal ones): a
    // run's members share their ends with another pattern when its first
    // does.
    std::vector<int> chain;  // each a suffix of the next: the suffixes of what comes next
    for (size_t k = 0; k < order.size();) {
        size_t run = k + 1;
        while (run < order.size() && lengths[order[run]] == lengths[order[k]] && suffixOf(order[k], order[run])) ++run;
        const int i = order[k];
        while (!chain.empty() && !suffixOf(chain.back(), i)) chain.pop_back();
        if (!chain.empty()) ends[static_cast<size_t>(i)] = ends[static_cast<size_t>(chain.back())] = CHyperscan::kEndsHeld;
        chain.push_back(i);
        if (run - k > 1) {
            ends[static_cast<size_t>(i)] = ends[static_cast<size_t>(i)] == CHyperscan::kEndsHeld ? CHyperscan::kEndsHeld
                                                                                                : CHyperscan::kEndsEqual;
            for (size_t m = k; m < run; ++m) members.push_back(order[m]);
            groupFirst.push_back(static_cast<int>(members.size()));
        }
        k = run;
    }
    // The runs' other members follow their first; a run that shares ends with
    // another pattern is held whole, and its group is not used.
    for (size_t g = 0; g + 1 < groupFirst.size(); ++g) {
        const unsigned char kind = ends[static_cast<size_t>(members[static_cast<size_t>(groupFirst[g])])];
        for (int m = groupFirst[g]; m < groupFirst[g + 1]; ++m) {
            ends[static_cast<size_t>(members[static_cast<size_t>(m)])] = kind;
            groupOf[static_cast<size_t>(members[static_cast<size_t>(m)])] = static_cast<int>(g);
        }
    }
}

}  // namespace

// What a report needs, copied out of the object so that the library's
// callback reads it from one place.
struct CHyperscan::ScanContext {
    CHyperscan* self;
    const unsigned char* text;
    MatchCallback callback;
    void* userData;
    const int* lengths;
    const unsigned char* ends;  // m_ends
    const int* groupOf;
    const int* groupFirst;
    const int* members;
    unsigned long long* groupEnd;  // the end offset each group was last reported at
    Held* held;              // the held reports' slots
    size_t heldNum;          // reports held
    size_t heldRoom;         // slots
    unsigned long long end;  // end offset (one past the last byte) of the held reports
    bool longPatterns;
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
    std::vector<unsigned char>().swap(m_ends);
    std::vector<int>().swap(m_groupOf);
    std::vector<int>().swap(m_groupFirst);
    std::vector<int>().swap(m_members);
    std::vector<unsigned long long>().swap(m_groupEnd);
    std::vector<Held>().swap(m_held);
    std::vector<std::string>().swap(m_heads);
    m_longPatterns = false;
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
            if (lengths[i] > kMaxLiteral) {
                m_heads[i].assign(reinterpret_cast<const char*>(patterns[i]),
                                  static_cast<size_t>(lengths[i] - kMaxLiteral));
                m_longPatterns = true;
            }
        // One end offset holds at most one report per pattern: with room for
        // all of them the scan never allocates.
        m_held.resize(static_cast<size_t>(count));
        SortEnds(count, lengths, patterns, m_ends, m_groupOf, m_groupFirst, m_members);
        m_groupEnd.resize(m_groupFirst.size() - 1);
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
    Held* const held = ctx.held;
    const size_t n = ctx.heldNum;
    ctx.heldNum = 0;
    if (n > kInsertionSortMax) {
        std::sort(held, held + n);
    } else {
        for (size_t k = 1; k < n; ++k) {
            const Held h = held[k];
            size_t at = k;
            for (; at > 0 && held[at - 1] > h; --at) held[at] = held[at - 1];
            held[at] = h;
        }
    }
    const int end = static_cast<int>(ctx.end);
    for (size_t k = 0; k < n; ++k) {
        const int index = static_cast<int>(held[k] & 0xFFFFFFFFu);
        const int length = INT_MAX - static_cast<int>(held[k] >> 32);
        if (ctx.callback(index, end - length, ctx.userData) < 0) {
            ctx.stopped = true;
            return false;
        }
    }
    return true;
}

int CHyperscan::OnMatch(unsigned int id, unsigned long long, unsigned long long to, unsigned int, void* context) {
    auto& ctx = *static_cast<ScanContext*>(context);
    // The common reports, with nothing held before them and none to hold.
    if (ctx.heldNum == 0 && !ctx.longPatterns) {
        if (ctx.ends[id] == kEndsAlone) {
            ctx.end = to;
            if (ctx.callback(static_cast<int>(id), static_cast<int>(to) - ctx.lengths[id], ctx.userData) >= 0) return 0;
            ctx.stopped = true;
            return 1;
        }
        if (ctx.ends[id] == kEndsEqual) return ReportEqual(id, to, ctx);
    }
    return Hold(id, to, ctx);
}

int CHyperscan::ReportEqual(unsigned int id, unsigned long long to, ScanContext& ctx) {
    ctx.end = to;
    // The first of a group to come reports them all; the others at this end
    // were reported with it.
    const int g = ctx.groupOf[id];
    if (ctx.groupEnd[g] == to) return 0;
    ctx.groupEnd[g] = to;
    const int start = static_cast<int>(to) - ctx.lengths[id];
    for (int m = ctx.groupFirst[g]; m < ctx.groupFirst[g + 1]; ++m) {
        if (ctx.callback(ctx.members[m], start, ctx.userData) < 0) {
            ctx.stopped = true;
            return 1;
        }
    }
    return 0;
}

int CHyperscan::Hold(unsigned int id, unsigned long long to, ScanContext& ctx) {
    if (to != ctx.end) {
        if (ctx.heldNum != 0 && !Flush(ctx)) return 1;  // non-zero halts the library's scan
        ctx.end = to;
    }
    const int length = ctx.lengths[id];
    if (ctx.longPatterns && length > kMaxLiteral) {
        const std::string& head = ctx.self->m_heads[id];
        const long long start = static_cast<long long>(to) - length;
        if (start < 0 || std::memcmp(ctx.text + start, head.data(), head.size()) != 0) return 0;
    }
    if (ctx.ends[id] == kEndsAlone) {
        if (ctx.callback(static_cast<int>(id), static_cast<int>(to) - length, ctx.userData) >= 0) return 0;
        ctx.stopped = true;
        return 1;
    }
    if (ctx.ends[id] == kEndsEqual) return ReportEqual(id, to, ctx);
    if (ctx.heldNum == ctx.heldRoom) {
        // More reports at one end offset than patterns: not one of the
        // library's ways, but room is made rather than a slot overrun.
        std::vector<Held>& slots = ctx.self->m_held;
        try {
            slots.resize(2 * slots.size());
        } catch (const std::bad_alloc&) {
            ctx.stopped = true;
            return 1;
        }
        ctx.held = slots.data();
        ctx.heldRoom = slots.size();
    }
    ctx.held[ctx.heldNum++] = static_cast<Held>(INT_MAX - length) << 32 | id;
    return 0;
}

int CHyperscan::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (!m_built || length <= 0) return 0;
    if (m_db == nullptr) return length;  // the empty set
    // No callback: the scan runs all the same, its reports go nowhere.
    // No group has been reported at any end of this text.
    std::fill(m_groupEnd.begin(), m_groupEnd.end(), ~0ull);
    ScanContext ctx{this,
                    text,
                    callback != nullptr ? callback : &CHyperscan::Ignore,
                    userData,
                    m_lengths.data(),
                    m_ends.data(),
                    m_groupOf.data(),
                    m_groupFirst.data(),
                    m_members.data(),
                    m_groupEnd.data(),
                    m_held.data(),
                    0,
                    m_held.size(),
                    0,
                    m_longPatterns,
                    false};
    const hs_error_t r = hs_scan(m_db, reinterpret_cast<const char*>(text), static_cast<unsigned>(length), 0,
                                 m_scratch, &CHyperscan::OnMatch, &ctx);
    if (r == HS_SUCCESS && ctx.heldNum != 0) Flush(ctx);
    if (r != HS_SUCCESS && !ctx.stopped) std::printf("Hyperscan Scan Error: %d\n", static_cast<int>(r));
    if (ctx.stopped || r != HS_SUCCESS) return 0;
    return length;
}
