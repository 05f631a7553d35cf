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

// The raw state, for tests.
uint32_t CrtRandState();
