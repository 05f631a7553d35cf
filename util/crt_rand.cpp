#include "util/crt_rand.h"

#include <atomic>

namespace {

std::atomic<uint32_t> g_state{1};

constexpr uint32_t Step(uint32_t s) { return s * 214013u + 2531011u; }

}  // namespace

int CrtRand() {
    // A compare-and-swap loop keeps one stream without a lock: the generator
    // is drawn tens of millions of times for one data file.
    uint32_t s = g_state.load(std::memory_order_relaxed);
    uint32_t n;
    do {
        n = Step(s);
    } while (!g_state.compare_exchange_weak(s, n, std::memory_order_relaxed));
    return static_cast<int>((n >> 16) & 0x7FFF);
}

void CrtRandReset(uint32_t state) { g_state.store(state, std::memory_order_relaxed); }

uint32_t CrtRandState() { return g_state.load(std::memory_order_relaxed); }

uint32_t CrtRandJump(uint32_t state, uint64_t n) {
    // (mul, add) is the step applied 2^k times; squaring it doubles k.
    uint32_t mul = 214013u, add = 2531011u;
    while (n != 0) {
        if (n & 1) state = state * mul + add;
        add = add * mul + add;
        mul = mul * mul;
        n >>= 1;
    }
    return state;
}
