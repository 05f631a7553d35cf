#include "matchers/automata/gmsm.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/factor_oracle.h"
#include "core/oracle_nodes.h"
#include "core/verify_chain.h"
#include "util/tool.h"

namespace {
// The two tables (64 K bytes and 64 K 32-bit pointers) plus a 256-byte work
// table, as the figure has always counted them.
constexpr long long kTableBytes = 327936;
constexpr int kEmptyWindow = 8388607;  // no window fits: an empty set scans nothing
}  // namespace

CGMSM::CGMSM()
    : m_windowLen(0), m_patternCount(0), m_nodeCount(0), m_records(nullptr), m_candidateHeads(nullptr),
      m_root(nullptr), m_shiftTable(), m_directTable(), m_nodeList(nullptr) {}

CGMSM::~CGMSM() { Release(); }

void CGMSM::Release() {
    while (m_nodeList != nullptr) {
        GMSMNode* n = m_nodeList;
        m_nodeList = n->link;
        delete[] n->next;
        delete n;
    }
    m_root = nullptr;
    std::free(m_candidateHeads);
    m_candidateHeads = nullptr;
    oracle_nodes::FreeRecords(m_records, m_patternCount);
    m_patternCount = 0;
    std::memset(m_directTable, 0, sizeof m_directTable);
}

GMSMNode* CGMSM::CreateOneNode() {
    ++m_nodeCount;
    GMSMNode* n = new (std::nothrow) GMSMNode;
    GMSMNode** next = n != nullptr ? new (std::nothrow) GMSMNode*[256]() : nullptr;
    if (next == nullptr) {
        delete n;
        std::printf("\r\nError for Can not allocate memory in CGMSM::CreateOneNode()\r\n");
        return nullptr;
    }
    n->id = -1;
    n->next = next;
    n->supply = nullptr;
    n->link = m_nodeList;
    m_nodeList = n;
    return n;
}

int CGMSM::Init(int count, int* lengths, unsigned char** patterns) {
    Release();  // a second Init replaces the first build instead of leaking it
    if (count < 0) return -1;
    // Refuse, before building anything, what the tables cannot hold.
    if (count > 0) {
        int shortest = INT_MAX;
        for (int i = 0; i < count; ++i) {
            if (lengths[i] > kMaxLength) return -1;
            if (lengths[i] < shortest) shortest = lengths[i];
        }
        if (shortest < kMinWindow || shortest > kMaxWindow) return -1;
    }
    int result = -1;
    try {
        result = Build(count, lengths, patterns);
    } catch (const std::bad_alloc&) {
        result = -1;
    }
    if (result < 0) Release();
    return result;
}

int CGMSM::Build(int count, int* lengths, unsigned char** patterns) {
    m_patternCount = count;
    if (!oracle_nodes::AllocRecords(m_records, m_candidateHeads, count)) return -1;
    long long lengthSum = 0;
    int m = kEmptyWindow;
    for (int i = 0; i < count; ++i) {
        GMSMPatternRecord& r = m_records[i];
        r.index = i;
        r.length = static_cast<int16_t>(lengths[i] & 0xffff);  // fits: lengths were checked
        r.next = nullptr;
        r.bytes = CTool::BuffCopy(patterns[i], lengths[i]);
        if (r.bytes == nullptr) return -1;
        if (r.length < m) m = r.length;
        lengthSum += lengths[i];
    }
    m_windowLen = m;

    m_nodeCount = 1;
    m_root = CreateOneNode();
    if (m_root == nullptr) return -1;

    // Trie of the reversed first m bytes; each depth-m state heads the list
    // of the patterns sharing them, highest index first. m_nodeCount is kept
    // by CreateOneNode itself; oracle transitions are not counted.
    factor_oracle::DenseStore store{[this] { return CreateOneNode(); }, [] {}};
    for (int i = 0; i < count; ++i) {
        GMSMNode* node = factor_oracle::InsertReversedPrefix(store, m_root, patterns[i], m);
        if (node == nullptr) return -1;
        if (node->id == -1) node->id = i;
        m_records[i].next = m_candidateHeads[node->id];
        m_candidateHeads[node->id] = &m_records[i];
    }
    // The walk along the supply links ends at the root, whose missing
    // transitions then lead to the new state too.
    factor_oracle::AddSupplyLinks(store, m_root, static_cast<size_t>(m_nodeCount));

    // Shift table: m by default; m - 1 when the window's last byte may start
    // a pattern; l when x y sit l bytes before the end of a pattern's first m.
    std::memset(m_shiftTable, m < 256 ? m : 255, sizeof m_shiftTable);
    for (int i = 0; i < count; ++i) {
        const unsigned char f = patterns[i][0];
        std::memset(m_shiftTable + 256 * f, m - 1, 256);
    }
    for (int i = 0; i < count; ++i) {
        const unsigned char* p = patterns[i];
        for (int l = 0; l <= m - 2; ++l) {
            unsigned char& v = m_shiftTable[p[m - 2 - l] + 256 * p[m - 1 - l]];
            if (v > l) v = static_cast<unsigned char>(l);
        }
    }
    for (int i = 0; i < count; ++i) {
        const unsigned char* p = patterns[i];
        m_directTable[p[m - 2] + 256 * p[m - 1]] = m_root->next[p[m - 1]]->next[p[m - 2]];
    }

    const long long bytes = lengthSum + 20LL * count + kTableBytes + 16LL * m_nodeCount;
    return ReportMemory(static_cast<long long>(bytes));
}

int CGMSM::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (m_patternCount < 1) return 0;
    const int m = m_windowLen;
    const int last = length - m;
    if (last < 0) return 0;
    // The window at w after its shift entry said 0: the oracle reads the rest
    // from the direct table's state. Returns the next window; id is the state
    // whose candidates begin at w, or -1.
    auto walkTo = [&](int w, unsigned xy, int& id) -> int {
        const GMSMNode* state = m_directTable[xy];
        id = -1;
        for (int j = w + m - 3; j >= w; --j) {
            state = state->next[text[j]];
            if (state == nullptr) return j + 1;
        }
        id = state->id;
        return w + 1;
    };
    // The same, reporting the candidates at once: -1 after a stop. Kept apart
    // from walkTo: the one-stretch walk measured slower through walkTo.
    auto walk = [&](int w, unsigned xy) -> int {
        const GMSMNode* state = m_directTable[xy];
        int j = w + m - 3;
        for (; j >= w; --j) {
            state = state->next[text[j]];
            if (state == nullptr) return j + 1;
        }
        if (state->id >= 0 && !ReportChain(m_candidateHeads[state->id], text, w, length, callback, userData))
            return -1;
        return w + 1;
    };
    auto pair = [&](int w) -> unsigned { return text[w + m - 2] + 256u * text[w + m - 1]; };
    auto report = [&](int w, int id) {
        return ReportChain(m_candidateHeads[id], text, w, length, callback, userData);
    };
    const int hop = m - 1;

    // Windows from w while they start before end, reported at once. Most
    // windows end in a byte that starts some pattern and move by m - 1: the
    // shift entries of w, w + (m - 1), ... are read together and taken in
    // order while each says m - 1. Any other entry ends the run, so the
    // windows are those of the one-by-one walk. -1 after a stop.
    auto run = [&](int w, int end) __attribute__((always_inline)) -> int {
        constexpr int kRun = 4;
        const long long lim = static_cast<long long>(end) - 1;
        while (static_cast<long long>(w) + static_cast<long long>(kRun - 1) * hop <= lim) {
            unsigned xy[kRun];
            int v[kRun];
            for (int k = 0; k < kRun; ++k) {
                xy[k] = pair(w + k * hop);
                v[k] = m_shiftTable[xy[k]];
            }
            int k = 0;
            for (; k < kRun; ++k) {
                if (v[k] == hop) continue;
                const int p = w + k * hop;
                if (v[k] > 0) {
                    w = p + v[k];
                } else {
                    w = walk(p, xy[k]);
                    if (w < 0) return -1;
                }
                break;
            }
            if (k == kRun) w += kRun * hop;
        }
        while (w < end) {
            const unsigned xy = pair(w);
            const int v = m_shiftTable[xy];
            if (v > 0) {
                w += v;
                continue;
            }
            w = walk(w, xy);
            if (w < 0) return -1;
        }
        return w;
    };

    // Every shift is safe from any window, so a stretch of the text walked
    // from its own first byte visits every start of an occurrence in it. The
    // text goes in blocks of kLanes stretches walked side by side, one step
    // of each in turn, so that their loads overlap and no lane waits on the
    // others' exits. Lane 0 reports at once; the others hold their
    // candidate windows (in window order) until the lanes before them are
    // done, so the reports come in the order of the one-by-one walk.
    constexpr int kLanes = 4;  // a0..a3 below: named, so that they stay in registers
    constexpr int kStretch = 16384;
    constexpr int kHold = 256;
    struct Held {
        int w;
        int id;
    };
    Held held[kLanes - 1][kHold];
    // Where most windows go to the oracle (text of many short words) the
    // lanes wait on its exits instead: blocks whose lanes went there on more
    // than a quarter of their steps are followed by kPlainBlocks blocks
    // walked as one stretch, then the lanes are tried again.
    constexpr int kPlainBlocks = 16;
    int w = 0;
    while (static_cast<long long>(last) + 1 - w >= static_cast<long long>(kLanes) * kStretch) {
        int count[kLanes] = {};
        long long steps = 0;
        long long walks = 0;
        bool room = true;  // false once a lane's hold is full or lane 0 met a stop
        bool stop = false;
        // One window of lane k at a: its shift, or the oracle and a report.
        auto step = [&](int& a, int k) __attribute__((always_inline)) {
            const int p = a;
            const unsigned xy = pair(p);
            const int v = m_shiftTable[xy];
            if (v != 0) [[likely]] {
                a = p + v;
                return;
            }
            int id;
            a = walkTo(p, xy, id);
            ++walks;
            if (id < 0) return;
            if (k == 0) {
                if (!report(p, id)) stop = true, room = false;
            } else {
                held[k - 1][count[k]++] = Held{p, id};
                if (count[k] == kHold) room = false;
            }
        };
        int a0 = w, a1 = w + kStretch, a2 = w + 2 * kStretch, a3 = w + 3 * kStretch;
        const int e0 = a1, e1 = a2, e2 = a3, end = w + kLanes * kStretch;
        while (room & (a0 < e0) & (a1 < e1) & (a2 < e2) & (a3 < end)) {
            step(a0, 0);
            step(a1, 1);
            step(a2, 2);
            step(a3, 3);
            steps += kLanes;
        }
        if (stop) return 0;
        // Each lane's rest at once, after the reports its predecessors held.
        const int at[kLanes] = {a0, a1, a2, a3};
        for (int k = 0; k < kLanes; ++k) {
            if (k > 0)
                for (int i = 0; i < count[k]; ++i)
                    if (!report(held[k - 1][i].w, held[k - 1][i].id)) return 0;
            if (run(at[k], w + (k + 1) * kStretch) < 0) return 0;
        }
        w = end;
        if (walks * 4 > steps) {
            const long long plainEnd = std::min<long long>(last + 1, w + 1LL * kPlainBlocks * kLanes * kStretch);
            w = run(w, static_cast<int>(plainEnd));
            if (w < 0) return 0;
        }
    }
    run(w, last + 1);
    return 0;
}
