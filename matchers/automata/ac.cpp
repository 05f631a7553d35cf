#include "matchers/automata/ac.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>

CAC::CAC()
    : m_nodeCount(0),
      m_built(false),
      m_maxLen(0),
      m_start(0),
      m_classCount(1),
      m_denseCount(0),
      m_denseEnd(0),
      m_matchStart(0),
      m_class{},
      m_chunk(kDefaultChunk),
      m_denseBudget(kDenseBudget),
      m_batch(Batch::kAdaptive) {}

CAC::~CAC() { Clear(); }

void CAC::Clear() {
    m_built = false;
    m_nodeCount = 0;
    m_maxLen = 0;
    std::vector<int>().swap(m_lengths);
    decltype(m_table)().swap(m_table);
    std::vector<uint32_t>().swap(m_sparseFail);
    std::vector<uint32_t>().swap(m_sparseFirstChild);
    std::vector<unsigned char>().swap(m_sparseByte);
    std::vector<uint32_t>().swap(m_ownBegin);
    std::vector<int>().swap(m_own);
    std::vector<int>().swap(m_dictLink);
}

int CAC::Init(int count, int* lengths, unsigned char** patterns) {
    Clear();
    if (count < 1 || lengths == nullptr || patterns == nullptr) return -1;
    int r;
    // Every table is a container: a failed allocation inside one must end
    // Init with -1, not an exception.
    try {
        r = Build(count, lengths, patterns);
    } catch (const std::bad_alloc&) {
        r = -1;
    }
    if (r < 0) {
        // A half-built automaton is never scanned.
        Clear();
        return -1;
    }
    m_built = true;
    std::printf("AC Node Count: %d\n", m_nodeCount);
    const long long bytes = static_cast<long long>(m_nodeCount) * 1048;
    return ReportMemory(static_cast<long long>(bytes));
}

int CAC::Build(int count, const int* lengths, unsigned char** patterns) {
    // A negative length walks like length 0 and is reported like it.
    m_lengths.resize(static_cast<size_t>(count));
    long long totalBytes = 0;
    m_maxLen = 0;
    for (int i = 0; i < count; ++i) {
        m_lengths[i] = lengths[i] > 0 ? lengths[i] : 0;
        totalBytes += m_lengths[i];
        m_maxLen = std::max(m_maxLen, m_lengths[i]);
    }
    // The trie has at most one node a pattern byte, plus the root.
    if (totalBytes + 1 > kMaxNodes) return -1;

    // The trie is built from the patterns in byte order: each one adds the
    // nodes below its common prefix with the one before it, so no child has
    // to be looked up. Equal patterns sort by index and end in one node, in
    // ascending index.
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int la = m_lengths[a], lb = m_lengths[b];
        const int c = std::memcmp(patterns[a], patterns[b], static_cast<size_t>(std::min(la, lb)));
        if (c != 0) return c < 0;
        return la != lb ? la < lb : a < b;
    });
    std::vector<uint32_t> dParent{0};  // by creation (lexicographic) order
    std::vector<unsigned char> dByte{0};
    std::vector<uint32_t> dDepth{0};
    std::vector<uint32_t> path(static_cast<size_t>(m_maxLen) + 1, 0);
    std::vector<std::pair<uint32_t, int>> ends;  // (node, pattern), by node
    ends.reserve(static_cast<size_t>(count));
    int prev = -1;
    for (int r : order) {
        const int len = m_lengths[r];
        int lcp = 0;
        if (prev >= 0) {
            const int lim = std::min(len, m_lengths[prev]);
            while (lcp < lim && patterns[prev][lcp] == patterns[r][lcp]) ++lcp;
        }
        for (int d = lcp; d < len; ++d) {
            dParent.push_back(path[d]);
            dByte.push_back(patterns[r][d]);
            dDepth.push_back(static_cast<uint32_t>(d + 1));
            path[d + 1] = static_cast<uint32_t>(dParent.size() - 1);
        }
        ends.emplace_back(path[len], r);
        prev = r;
    }
    const uint32_t n = static_cast<uint32_t>(dParent.size());
    m_nodeCount = static_cast<int>(n) + 1;  // and the sentinel, which the table needs no more

    // Breadth-first numbering (stable by depth): the children of a node are
    // then consecutive and in byte order, nodes come after their parent and
    // their failure state, and the shallow states a scan lives in are first.
    std::vector<uint32_t> bfsOf(n);
    {
        std::vector<uint32_t> at(static_cast<size_t>(m_maxLen) + 2, 0);
        for (uint32_t v = 0; v < n; ++v) ++at[dDepth[v] + 1];
        for (size_t d = 1; d < at.size(); ++d) at[d] += at[d - 1];
        for (uint32_t v = 0; v < n; ++v) bfsOf[v] = at[dDepth[v]]++;
    }
    std::vector<uint32_t> parent(n);
    std::vector<unsigned char> byte(n);
    for (uint32_t v = 0; v < n; ++v) {
        parent[bfsOf[v]] = bfsOf[dParent[v]];
        byte[bfsOf[v]] = dByte[v];
    }
    std::vector<uint32_t>().swap(dParent);
    std::vector<uint32_t>().swap(dDepth);
    std::vector<unsigned char>().swap(dByte);
    std::vector<uint32_t> childBegin(static_cast<size_t>(n) + 1, 0);  // children of v: [childBegin[v], childBegin[v + 1])
    for (uint32_t v = 1; v < n; ++v) ++childBegin[parent[v] + 1];
    childBegin[0] = 1;
    for (uint32_t v = 0; v < n; ++v) childBegin[v + 1] += childBegin[v];
    auto child = [&](uint32_t v, unsigned char b) -> uint32_t {
        const unsigned char* lo = byte.data() + childBegin[v];
        const unsigned char* hi = byte.data() + childBegin[v + 1];
        const unsigned char* it = std::lower_bound(lo, hi, b);
        return it != hi && *it == b ? static_cast<uint32_t>(it - byte.data()) : 0;  // 0: none (the root is no child)
    };

    std::vector<uint32_t> ownCount(n, 0);
    for (auto& e : ends) {
        e.first = bfsOf[e.first];
        ++ownCount[e.first];
    }
    std::vector<uint32_t>().swap(bfsOf);
    std::stable_sort(ends.begin(), ends.end(),
                     [](const std::pair<uint32_t, int>& a, const std::pair<uint32_t, int>& b) { return a.first < b.first; });

    // Failure links, breadth first; the outputs of a state are its own, then
    // those of its failure state, so each state links to the nearest state
    // on its failure chain that has patterns of its own.
    std::vector<uint32_t> fail(n, 0);
    std::vector<int> dict(n, -1);
    for (uint32_t v = 1; v < n; ++v) {
        const uint32_t p = parent[v];
        if (p != 0) {
            uint32_t f = fail[p];
            for (;;) {
                const uint32_t c = child(f, byte[v]);
                if (c != 0 || f == 0) {
                    fail[v] = c;
                    break;
                }
                f = fail[f];
            }
        }
        const uint32_t f = fail[v];
        dict[v] = ownCount[f] != 0 ? static_cast<int>(f) : dict[f];
    }
    std::vector<uint32_t>().swap(parent);

    // Byte classes: a byte that no pattern holds leads every state where it
    // leads the root's failure walk, so all such bytes are one class.
    bool present[256] = {};
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < m_lengths[i]; ++k) present[patterns[i][k]] = true;
    int classes = 0;
    int absent = -1;
    for (int b = 0; b < 256; ++b) {
        if (present[b]) {
            m_class[b] = static_cast<unsigned char>(classes++);
        } else {
            if (absent < 0) absent = classes++;
            m_class[b] = static_cast<unsigned char>(absent);
        }
    }
    m_classCount = static_cast<uint32_t>(classes);

    // Dense rows for the shallowest states that fit the budget.
    const size_t rowBytes = static_cast<size_t>(m_classCount) * sizeof(uint32_t);
    const size_t fit = std::max<size_t>(1, m_denseBudget / rowBytes);
    m_denseCount = static_cast<uint32_t>(std::min<size_t>(n, fit));
    m_denseEnd = m_denseCount * m_classCount;

    // Numbers: dense states without outputs, dense states with outputs, then
    // sparse states in breadth-first order.
    auto matches = [&](uint32_t v) { return ownCount[v] != 0 || dict[v] >= 0; };
    std::vector<uint32_t> slot(n);
    uint32_t next = 0;
    for (uint32_t v = 0; v < m_denseCount; ++v)
        if (!matches(v)) slot[v] = next++;
    m_matchStart = next * m_classCount;
    for (uint32_t v = 0; v < m_denseCount; ++v)
        if (matches(v)) slot[v] = next++;
    for (uint32_t v = m_denseCount; v < n; ++v) slot[v] = v;
    auto number = [&](uint32_t v) {
        return v < m_denseCount ? slot[v] * m_classCount : m_denseEnd + (v - m_denseCount);
    };
    m_start = number(0);

    // A dense row is its failure state's row (already made, being
    // shallower) with the node's own children written over it.
    m_table.resize(static_cast<size_t>(m_denseEnd));
    for (uint32_t v = 0; v < m_denseCount; ++v) {
        uint32_t* row = m_table.data() + static_cast<size_t>(slot[v]) * m_classCount;
        if (v == 0)
            std::fill(row, row + m_classCount, m_start);
        else
            std::memcpy(row, m_table.data() + static_cast<size_t>(slot[fail[v]]) * m_classCount, rowBytes);
        for (uint32_t c = childBegin[v]; c < childBegin[v + 1]; ++c) row[m_class[byte[c]]] = number(c);
    }
    const uint32_t sparse = n - m_denseCount;
    m_sparseFail.resize(sparse);
    m_sparseFirstChild.resize(static_cast<size_t>(sparse) + 1);
    m_sparseByte.resize(sparse);
    for (uint32_t v = m_denseCount; v < n; ++v) {
        const uint32_t i = v - m_denseCount;
        m_sparseFail[i] = number(fail[v]);
        m_sparseFirstChild[i] = childBegin[v] - m_denseCount;
        m_sparseByte[i] = byte[v];
    }
    m_sparseFirstChild[sparse] = n - m_denseCount;

    // Outputs by slot.
    std::vector<uint32_t> nodeOfSlot(n);
    for (uint32_t v = 0; v < n; ++v) nodeOfSlot[slot[v]] = v;
    std::vector<uint32_t> ownAt(n + 1, 0);  // first entry of node v in ends
    for (uint32_t v = 0; v < n; ++v) ownAt[v + 1] = ownAt[v] + ownCount[v];
    m_ownBegin.resize(static_cast<size_t>(n) + 1);
    m_own.resize(ends.size());
    m_dictLink.resize(n);
    uint32_t w = 0;
    for (uint32_t s = 0; s < n; ++s) {
        const uint32_t v = nodeOfSlot[s];
        m_ownBegin[s] = w;
        for (uint32_t e = ownAt[v]; e < ownAt[v + 1]; ++e) m_own[w++] = ends[e].second;
        m_dictLink[s] = dict[v] < 0 ? -1 : static_cast<int>(slot[static_cast<uint32_t>(dict[v])]);
    }
    m_ownBegin[n] = w;
    return 1;
}

uint32_t CAC::SparseStep(uint32_t s, unsigned char b) const {
    do {
        const uint32_t i = s - m_denseEnd;
        const unsigned char* lo = m_sparseByte.data() + m_sparseFirstChild[i];
        const unsigned char* hi = m_sparseByte.data() + m_sparseFirstChild[i + 1];
        const unsigned char* it = std::lower_bound(lo, hi, b);
        if (it != hi && *it == b) return m_denseEnd + static_cast<uint32_t>(it - m_sparseByte.data());
        s = m_sparseFail[i];
    } while (s >= m_denseEnd);
    return m_table[s + m_class[b]];
}

bool CAC::Emit(uint32_t s, int pos, MatchCallback callback, void* userData) const {
    for (int t = static_cast<int>(Slot(s)); t >= 0; t = m_dictLink[static_cast<uint32_t>(t)]) {
        for (uint32_t e = m_ownBegin[static_cast<uint32_t>(t)]; e < m_ownBegin[static_cast<uint32_t>(t) + 1]; ++e) {
            const int idx = m_own[e];
            if (callback(idx, pos - m_lengths[static_cast<size_t>(idx)] + 1, userData) < 0) return false;
        }
    }
    return true;
}

template <bool kReport>
bool CAC::RunOne(const unsigned char* text, int pos, int end, uint32_t& s, MatchCallback callback, void* userData,
                 std::vector<Event>* events) const {
    for (; pos < end; ++pos) {
        s = Step(s, text[pos]);
        if (kReport && s >= m_matchStart) {
            if (events != nullptr) {
                if (HasOutputs(s)) events->push_back({pos, s});
            } else if (!Emit(s, pos, callback, userData)) {
                return false;
            }
        }
    }
    return true;
}

template <bool kReport>
int CAC::ScanLanes(const unsigned char* text, int length, MatchCallback callback, void* userData) const {
    uint32_t s = m_start;
    int pos = 0;
    const int chunk = m_chunk;
    const int warm = m_maxLen > 0 ? m_maxLen - 1 : 0;
    constexpr int K = kLanes;
    if (chunk > 0 && length / K >= chunk && warm <= chunk / 4) {
        const uint32_t* table = m_table.data();
        const unsigned char* cls = m_class;
        // Without reports only sparse states need the slow path.
        const uint32_t th = kReport ? m_matchStart : m_denseEnd;
        std::vector<Event> events[K];
        Event noted[K][kBatch];
        bool batch = m_batch == Batch::kAlways;
        while (length - pos >= K * chunk) {
            uint32_t st[K];
            int p[K], e[K];
            for (int j = 0; j < K; ++j) {
                p[j] = pos + j * chunk;
                e[j] = p[j] + chunk;
                if (j == 0) {
                    st[j] = s;
                } else {
                    // Silent warm-up: from here on the state is the one a
                    // single pass would have.
                    st[j] = m_start;
                    for (int x = p[j] - warm; x < p[j]; ++x) st[j] = Step(st[j], text[x]);
                    if (kReport) events[j].clear();
                }
            }
            // A lane in a sparse state steps alone until it is dense again,
            // reporting as it goes.
            auto settle = [&](int j) {
                while (st[j] >= m_denseEnd && p[j] < e[j]) {
                    st[j] = SparseStep(st[j], text[p[j]]);
                    if (kReport && st[j] >= m_matchStart) {
                        if (j != 0) {
                            if (HasOutputs(st[j])) events[j].push_back({p[j], st[j]});
                        } else if (!Emit(st[j], p[j], callback, userData)) {
                            return false;
                        }
                    }
                    ++p[j];
                }
                return true;
            };
            for (int j = 0; j < K; ++j)
                if (!settle(j)) return 0;
            long long hits = 0;
            for (;;) {
                int n = e[0] - p[0];
                for (int j = 1; j < K; ++j) n = std::min(n, e[j] - p[j]);
                if (n <= 0) break;
                const unsigned char* q0 = text + p[0];
                const unsigned char* q1 = text + p[1];
                const unsigned char* q2 = text + p[2];
                const unsigned char* q3 = text + p[3];
                uint32_t s0 = st[0], s1 = st[1], s2 = st[2], s3 = st[3];
                int i = 0;
                if (kReport && batch) {
                    // Every state with outputs is noted without a branch;
                    // only a sparse state leaves the loop.
                    n = std::min(n, kBatch);
                    const uint32_t ms = m_matchStart, de = m_denseEnd;
                    const int b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
                    int c0 = 0, c1 = 0, c2 = 0, c3 = 0;
                    while (i < n) {
                        s0 = table[s0 + cls[q0[i]]];
                        s1 = table[s1 + cls[q1[i]]];
                        s2 = table[s2 + cls[q2[i]]];
                        s3 = table[s3 + cls[q3[i]]];
                        noted[0][c0] = {b0 + i, s0};
                        noted[1][c1] = {b1 + i, s1};
                        noted[2][c2] = {b2 + i, s2};
                        noted[3][c3] = {b3 + i, s3};
                        c0 += s0 >= ms;
                        c1 += s1 >= ms;
                        c2 += s2 >= ms;
                        c3 += s3 >= ms;
                        ++i;
                        if ((s0 >= de) | (s1 >= de) | (s2 >= de) | (s3 >= de)) break;
                    }
                    st[0] = s0, st[1] = s1, st[2] = s2, st[3] = s3;
                    for (int j = 0; j < K; ++j) p[j] += i;
                    const int c[K] = {c0, c1, c2, c3};
                    hits += c0 + c1 + c2 + c3;
                    // A sparse state's outputs are looked up; a dense one
                    // at or past m_matchStart always has some.
                    for (int j = 0; j < K; ++j)
                        for (int k = 0; k < c[j]; ++k) {
                            const Event& ev = noted[j][k];
                            if (ev.state >= de && !HasOutputs(ev.state)) continue;
                            if (j != 0)
                                events[j].push_back(ev);
                            else if (!Emit(ev.state, ev.pos, callback, userData))
                                return 0;
                        }
                    for (int j = 0; j < K; ++j)
                        if (!settle(j)) return 0;
                    continue;
                }
                bool slow = false;
                while (i < n) {
                    s0 = table[s0 + cls[q0[i]]];
                    s1 = table[s1 + cls[q1[i]]];
                    s2 = table[s2 + cls[q2[i]]];
                    s3 = table[s3 + cls[q3[i]]];
                    ++i;
                    if ((s0 >= th) | (s1 >= th) | (s2 >= th) | (s3 >= th)) {
                        slow = true;
                        break;
                    }
                }
                st[0] = s0, st[1] = s1, st[2] = s2, st[3] = s3;
                for (int j = 0; j < K; ++j) p[j] += i;
                if (!slow) continue;
                ++hits;
                for (int j = 0; j < K; ++j) {
                    if (st[j] < th) continue;
                    if (kReport && st[j] >= m_matchStart) {
                        if (j != 0) {
                            if (HasOutputs(st[j])) events[j].push_back({p[j] - 1, st[j]});
                        } else if (!Emit(st[j], p[j] - 1, callback, userData)) {
                            return 0;
                        }
                    }
                    if (!settle(j)) return 0;
                }
            }
            // Lanes a sparse stretch moved ahead leave the others some bytes.
            for (int j = 0; j < K; ++j)
                if (!RunOne<kReport>(text, p[j], e[j], st[j], callback, userData, j == 0 ? nullptr : &events[j]))
                    return 0;
            if (kReport) {
                for (int j = 1; j < K; ++j)
                    for (const Event& ev : events[j])
                        if (!Emit(ev.state, ev.pos, callback, userData)) return 0;
            }
            s = st[K - 1];
            pos += K * chunk;
            // Texts where states with outputs come often (many matches)
            // run the next round batched; both ways report the same.
            if (kReport && m_batch == Batch::kAdaptive)
                batch = hits * kBatchDensity > static_cast<long long>(K) * chunk;
        }
    }
    if (!RunOne<kReport>(text, pos, length, s, callback, userData, nullptr)) return 0;
    // Without reports the walk is what a timed scan measures; the volatile
    // sink keeps the compiler from dropping it as dead.
    volatile uint32_t sink = s;
    (void)sink;
    return length;
}

int CAC::Scan(unsigned char* text, int length, MatchCallback callback, void* userData) {
    if (!m_built || length <= 0) return 0;
    return callback != nullptr ? ScanLanes<true>(text, length, callback, userData)
                               : ScanLanes<false>(text, length, nullptr, nullptr);
}
