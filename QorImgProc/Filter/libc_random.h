// The C library's rand() sequence (glibc's additive generator of degree 31)
// from a private state, so that a step that has always drawn from rand()
// after srand(seed) keeps its results without sharing the process's state.
#pragma once

#include <stdint.h>

namespace keztfilter {

class LibcRandom {
 public:
  explicit LibcRandom(uint32_t seed) {
    int32_t word = seed == 0 ? 1 : static_cast<int32_t>(seed);
    state_[0] = word;
    for (int i = 1; i < kDegree; ++i) {
      // 16807 * word mod (2^31 - 1) without overflow (Schrage's method).
      const int32_t hi = word / 127773;
      const int32_t lo = word % 127773;
      word = 16807 * lo - 2836 * hi;
      if (word < 0) word += 2147483647;
      state_[i] = word;
    }
    front_ = kSeparation;
    rear_ = 0;
    for (int i = 0; i < 10 * kDegree; ++i) Next();
  }

  // The next value, 0..RAND_MAX.
  int Next() {
    const uint32_t value = static_cast<uint32_t>(state_[front_]) + static_cast<uint32_t>(state_[rear_]);
    state_[front_] = static_cast<int32_t>(value);
    if (++front_ == kDegree) front_ = 0;
    if (++rear_ == kDegree) rear_ = 0;
    return static_cast<int>(value >> 1);
  }

 private:
  static constexpr int kDegree = 31;
  static constexpr int kSeparation = 3;
  int32_t state_[kDegree];
  int front_, rear_;
};

}  // namespace keztfilter
