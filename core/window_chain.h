// Backward window walks with the next windows' first reads issued early.
// The window matchers (BOM, NocaseBOM, BandBOM, DTM, DatBOM, MapBOM) slide a window of m bytes
// and read it right to left through an automaton; a read failing at byte f
// moves the window to f + 1, a whole window moves it by one. Most windows
// fail at their first or second read, and the next window then waits for
// those dependent loads. On most texts the second read fails, which moves the
// window by m - 1; so the first two reads of the windows at pos, pos + (m - 1),
// pos + 2 (m - 1), ... are made together, without branches, and then taken
// in order for as long as each window did move by m - 1. A window whose walk
// goes otherwise ends the chain and the rest is dropped: every window, every
// failing byte, every report and the window count are those of the plain walk.
// Where chains keep breaking early, the walk goes plain for a while (kLook).
//
// A walker provides:
//   using State = ...;                     a small value
//   State Root() const;
//   State Step(State s, unsigned char c) const;   no branch on the data; a
//                                          missing transition gives a dead
//                                          state; a step from a dead state
//                                          must read only valid memory, but
//                                          what it gives is never used
//   bool Dead(State s) const;
//   Payload(State s) const;                what the candidate check needs,
//                                          after a whole window
#pragma once

#include <cstdint>

namespace window_chain {

// p, or fallback when p is null, through a mask: walkers whose states are
// pointers use it so that a step has no branch on the data.
template <class T>
inline T* OrElse(T* p, T* fallback) {
    const auto up = reinterpret_cast<std::uintptr_t>(p);
    const auto uf = reinterpret_cast<std::uintptr_t>(fallback);
    const std::uintptr_t none = std::uintptr_t{0} - static_cast<std::uintptr_t>(up == 0);
    return reinterpret_cast<T*>(up | (uf & none));
}

constexpr int kChain = 4;  // windows whose first two reads go together
// On text whose windows mostly move otherwise (natural language: reads 1-4
// fail about equally often) the chain's other reads are wasted work: after
// kLook chains of which more than half gave only their first window, the
// next kPlainRun windows are walked one by one, then the chain is tried again.
constexpr int kLook = 64;
constexpr int kPlainRun = 4096;

// The outcome of every window's first two reads, made once at Init: whether
// the first read (the window's last byte x) leaves the root, and whether the
// second (the byte y before it) still has a transition. With it, the first
// two reads of a window are two independent loads from tables of 256 bytes
// and 8 KB instead of two dependent steps through the automaton; a window
// that passes both is then read from the root as before.
struct PairFilter {
    uint8_t firstDead[256];
    uint64_t pairLive[256 * 256 / 64];  // bit x * 256 + y

    // For windows of two bytes or more (the only walks that use it): every
    // state one read from the root must be one a step may start from.
    template <class W>
    void Build(const W& w) {
        const typename W::State root = w.Root();
        for (int x = 0; x < 256; ++x) {
            const typename W::State first = w.Step(root, static_cast<unsigned char>(x));
            firstDead[x] = w.Dead(first) ? 1 : 0;
            for (int word = 0; word < 4; ++word) {
                uint64_t bits = 0;
                if (!firstDead[x])
                    for (int b = 0; b < 64; ++b)
                        if (!w.Dead(w.Step(first, static_cast<unsigned char>(word * 64 + b)))) bits |= uint64_t{1} << b;
                pairLive[x * 4 + word] = bits;
            }
        }
    }
    bool FirstDead(unsigned char x) const { return firstDead[x] != 0; }
    bool PairDead(unsigned char x, unsigned char y) const { return ((pairLive[x * 4 + (y >> 6)] >> (y & 63)) & 1) == 0; }
};

// The walk below, with or without a pair filter.
template <bool kPairs, class W, class Visit>
long long WalkWith(const W& w, const PairFilter* pairs, const unsigned char* text, int length, int m, Visit visit) {
    using State = typename W::State;
    const State root = w.Root();
    const int last = length - m;  // the last window start
    long long windows = 0;
    int pos = 0;

    // The rest of the window at p after its first `read` bytes left state s;
    // returns the next window start, or -1 after a stop.
    auto finish = [&](int p, State s, int read) -> int {
        int f = p + m - 1 - read;
        for (; f >= p; --f) {
            s = w.Step(s, text[f]);
            if (w.Dead(s)) return f + 1;
        }
        if (!visit(p, w.Payload(s), windows)) return -1;
        return p + 1;
    };

    if (m >= 2) {
        const int hop = m - 1;
        // The last start from which every window of a chain lies in the text.
        const long long chainLast = static_cast<long long>(last) - static_cast<long long>(kChain - 1) * hop;
        while (pos <= chainLast) {
            int lone = 0;  // chains of this look that gave only their first window
            for (int batch = 0; batch < kLook && pos <= chainLast; ++batch) {
                bool dead1[kChain];  // the first read fails
                bool dead2[kChain];  // the first or the second read fails
                State second[kChain];
                for (int k = 0; k < kChain; ++k) {
                    const unsigned char* e = text + pos + k * hop + hop;  // the window's last byte
                    if constexpr (kPairs) {
                        dead1[k] = pairs->FirstDead(e[0]);
                        dead2[k] = pairs->PairDead(e[0], e[-1]);
                    } else {
                        const State first = w.Step(root, e[0]);
                        second[k] = w.Step(first, e[-1]);
                        dead1[k] = w.Dead(first);
                        dead2[k] = w.Dead(second[k]);
                    }
                }
                int k = 0;
                for (; k < kChain; ++k) {
                    const int p = pos + k * hop;
                    if (dead2[k] && !dead1[k]) {
                        ++windows;  // failed at its second byte: on to p + hop, the next of the chain
                        continue;
                    }
                    int next;
                    if (dead1[k]) {
                        next = p + m;
                    } else {
                        if constexpr (kPairs)
                            next = finish(p, root, 0);
                        else
                            next = finish(p, second[k], 2);
                        if (next < 0) return -1 - windows;
                    }
                    ++windows;
                    pos = next;
                    break;
                }
                if (k == kChain) pos += kChain * hop;
                lone += k == 0;
            }
            if (2 * lone <= kLook) continue;
            for (int n = 0; n < kPlainRun && pos <= last; ++n) {
                const int next = finish(pos, root, 0);
                if (next < 0) return -1 - windows;
                ++windows;
                pos = next;
            }
        }
    }
    while (pos <= last) {
        const int next = finish(pos, root, 0);
        if (next < 0) return -1 - windows;
        ++windows;
        pos = next;
    }
    return windows;
}

// Walks the windows of text[0, length), window length m >= 1, and calls
// visit(pos, payload, ordinal) for every window read whole, in order, where
// ordinal is the window's 0-based number; visit returns false to stop.
// Returns the number of windows examined, or -1 - ordinal of the window whose
// visit stopped the walk.
template <class W, class Visit>
long long Walk(const W& w, const unsigned char* text, int length, int m, Visit visit) {
    return WalkWith<false>(w, nullptr, text, length, m, visit);
}

// The same walk, its first two reads taken from pairs (built from w).
template <class W, class Visit>
long long Walk(const W& w, const PairFilter& pairs, const unsigned char* text, int length, int m, Visit visit) {
    return WalkWith<true>(w, &pairs, text, length, m, visit);
}

}  // namespace window_chain
