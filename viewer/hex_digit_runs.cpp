#include "viewer/hex_digit_runs.hpp"

#include "viewer/pair_decoder.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KELDORAN_HAS_AVX2_PATH 1
#if __has_include(<sys/platform/x86.h>)
// The header is C, and its _Bool is C++'s bool; GCC knows the word in C++
// too, clang does not.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define KELDORAN_HAS_LIBC_CPU_FEATURES 1
#endif
#endif

namespace keldoran {

namespace {

bool is_hex_digit(char byte) { return pair_decoding::hex_worth(byte) >= 0; }

#if defined(__SSE2__)
// FFh in each lane that holds 0-9, A-F or a-f. Setting bit 5 folds A-F onto
// a-f and nothing else onto a-f; the ranges are tested as signed compares
// after shifting each range's start to -128.
__m128i hex_digit_lanes(__m128i bytes) {
  const __m128i digits = _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                                        _mm_set1_epi8(static_cast<char>(0x80 + 10)));
  const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
  const __m128i letters = _mm_cmplt_epi8(_mm_add_epi8(folded, _mm_set1_epi8(static_cast<char>(0x80 - 'a'))),
                                         _mm_set1_epi8(static_cast<char>(0x80 + 6)));
  return _mm_or_si128(digits, letters);
}

__m128i load16(const void* bytes) { return _mm_loadu_si128(static_cast<const __m128i*>(bytes)); }
#endif

#if defined(KELDORAN_HAS_AVX2_PATH)
// The same tests, thirty-two bytes at a time, on processors that have them.
__attribute__((target("avx2"))) __m256i hex_digit_lanes(__m256i bytes) {
  const __m256i digits = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x80 + 10)),
                                           _mm256_add_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0x80 - '0'))));
  const __m256i folded = _mm256_or_si256(bytes, _mm256_set1_epi8(0x20));
  const __m256i letters = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x80 + 6)),
                                            _mm256_add_epi8(folded, _mm256_set1_epi8(static_cast<char>(0x80 - 'a'))));
  return _mm256_or_si256(digits, letters);
}

__attribute__((target("avx2"))) __m256i load32(const void* bytes) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(bytes));
}

__attribute__((target("avx2"))) __m256i lanes_fit_32(const char* bytes, const unsigned char* exact,
                                                      const unsigned char* digit_places, std::size_t at) {
  const __m256i got = load32(bytes + at);
  const __m256i digit_fits = _mm256_and_si256(hex_digit_lanes(got), load32(digit_places + at));
  return _mm256_or_si256(digit_fits, _mm256_cmpeq_epi8(got, load32(exact + at)));
}

__attribute__((target("avx2"))) bool matches_digit_pattern_32(const char* bytes, const unsigned char* exact,
                                                               const unsigned char* digit_places, std::size_t length) {
  __m256i all = _mm256_set1_epi8(-1);
  std::size_t at = 0;
  for (; at + 32 <= length; at += 32) all = _mm256_and_si256(all, lanes_fit_32(bytes, exact, digit_places, at));
  if (at != length) all = _mm256_and_si256(all, lanes_fit_32(bytes, exact, digit_places, length - 32));
  return _mm256_movemask_epi8(all) == -1;
}

// The C library has probed the processor before main; asking the compiler's
// run time instead would link in its own probe, which runs at every start.
bool has_avx2() {
#if defined(KELDORAN_HAS_LIBC_CPU_FEATURES)
  static const bool active = CPU_FEATURE_ACTIVE(AVX2);
  return active;
#else
  return __builtin_cpu_supports("avx2");
#endif
}
#endif

}  // namespace

std::size_t count_hex_digits(const char* bytes, std::size_t size) {
  std::size_t count = 0;
#if defined(__SSE2__)
  for (; count + 16 <= size; count += 16) {
    auto others = static_cast<unsigned>(~_mm_movemask_epi8(hex_digit_lanes(load16(bytes + count)))) & 0xFFFFu;
    if (others != 0) return count + static_cast<std::size_t>(__builtin_ctz(others));
  }
#endif
  while (count < size && is_hex_digit(bytes[count])) ++count;
  return count;
}

bool matches_digit_pattern(const char* bytes, const unsigned char* exact, const unsigned char* digit_places,
                           std::size_t length) {
#if defined(KELDORAN_HAS_AVX2_PATH)
  if (length >= 32 && has_avx2()) return matches_digit_pattern_32(bytes, exact, digit_places, length);
#endif
#if defined(__SSE2__)
  auto lanes_fit = [&](std::size_t at) {
    const __m128i got = load16(bytes + at);
    const __m128i digit_fits = _mm_and_si128(hex_digit_lanes(got), load16(digit_places + at));
    return _mm_or_si128(digit_fits, _mm_cmpeq_epi8(got, load16(exact + at)));
  };
  __m128i all = _mm_set1_epi8(-1);
  std::size_t at = 0;
  for (; at + 16 <= length; at += 16) all = _mm_and_si128(all, lanes_fit(at));
  // The tail as the last sixteen bytes, overlapping what was tested.
  if (at != length) all = _mm_and_si128(all, lanes_fit(length - 16));
  return _mm_movemask_epi8(all) == 0xFFFF;
#else
  for (std::size_t at = 0; at < length; ++at) {
    bool fits = digit_places[at] != 0 ? is_hex_digit(bytes[at]) : bytes[at] == static_cast<char>(exact[at]);
    if (!fits) return false;
  }
  return true;
#endif
}

}  // namespace keldoran
