// Counts heap allocations and live heap bytes of a benchmark program, from
// both the C++ heap (operator new) and GMP's allocator, so "no allocation for
// small values" and peak memory can be measured. Include it in exactly one
// file of a program: it replaces the global operator new and delete.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <gmp.h>

namespace tobrek::bench {

inline std::atomic<std::size_t> heap_allocations{0};
inline std::atomic<std::size_t> live_bytes{0};
inline std::atomic<std::size_t> peak_bytes{0};

inline void *track(void *p) {
  if (p != nullptr) {
    heap_allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t size = malloc_usable_size(p);
    const std::size_t now = live_bytes.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = peak_bytes.load(std::memory_order_relaxed);
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
  }
  return p;
}

inline void untrack(void *p) {
  if (p != nullptr) {
    live_bytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  }
}

// Restarts the peak from what is live now; returns that base.
inline std::size_t reset_peak() {
  const std::size_t base = live_bytes.load();
  peak_bytes.store(base);
  return base;
}

namespace detail {
inline void *gmp_alloc(std::size_t size) { return track(std::malloc(size)); }
inline void *gmp_realloc(void *p, std::size_t, std::size_t size) {
  untrack(p);
  return track(std::realloc(p, size));
}
inline void gmp_free(void *p, std::size_t) {
  untrack(p);
  std::free(p);
}
struct InstallGmpCounter {
  InstallGmpCounter() { mp_set_memory_functions(gmp_alloc, gmp_realloc, gmp_free); }
};
inline InstallGmpCounter install_gmp_counter;
} // namespace detail

} // namespace tobrek::bench

// The replaced global new and delete pair malloc with free on purpose; GCC
// cannot see that they replace each other.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void *operator new(std::size_t size) {
  if (void *p = tobrek::bench::track(std::malloc(size ? size : 1))) {
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept {
  tobrek::bench::untrack(p);
  std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
  tobrek::bench::untrack(p);
  std::free(p);
}
// The nothrow forms (std::stable_sort's buffer) must come from the same pair:
// a sanitizer's own nothrow new would otherwise reach the free above.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return tobrek::bench::track(std::malloc(size ? size : 1));
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
  tobrek::bench::untrack(p);
  std::free(p);
}
