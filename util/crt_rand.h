// The bench's one random stream: the target platform's 15-bit C runtime
// generator, never seeded, so generated keyword and data files (and COM's
// thread plan) come out identical, byte for byte, on every run and every
// machine.
//   state = state * 214013 + 2531011 (mod 2^32), value = (state >> 16) & 0x7FFF
// The first values from the start state 1 are 41, 18467, 6334, 26500, 19169.
#pragma once

#include <cstdint>

constexpr int kCrtRandMax = 32767;

// The next value, 0 to 32,767. Safe to call from several threads (one shared
// stream; the order between threads is then whatever the threads make it).
int CrtRand();

// Puts the stream back to a state (1 is the state at process start); tests
// use it to replay the stream from the beginning.
void CrtRandReset(uint32_t state = 1);

// The raw state: with CrtRandReset, a generator saves and restores the
// stream around a private walk of it.
uint32_t CrtRandState();

// One draw from a private copy of the stream: the value CrtRand would give
// from state, and state advanced past it.
inline int CrtRandNext(uint32_t& state) {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

// The state n draws after state, in O(log n) steps (the generator is affine,
// so n steps compose into one).
uint32_t CrtRandJump(uint32_t state, uint64_t n);
