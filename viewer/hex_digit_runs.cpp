#include "viewer/hex_digit_runs.hpp"

#include <algorithm>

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
__attribute__((target("avx2"))) __m256i load32(const void* bytes) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(bytes));
}

// A byte's kind (record_place bits, 0 for any byte no plain record holds)
// is the meet of what its low and its high four bits allow; a byte with the
// top bit set looks up 0.
__attribute__((target("avx2"))) __m256i places_fitted_32(const char* bytes, const unsigned char* places) {
  const __m256i by_low = _mm256_setr_epi8(0x01, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x01, 0x01, 0x01, 0x10, 0, 0x04,
                                          0x08, 0, 0, 0x01, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x01, 0x01, 0x01,
                                          0x10, 0, 0x04, 0x08, 0, 0);
  const __m256i by_high = _mm256_setr_epi8(0x18, 0, 0x04, 0x01, 0x02, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x18, 0,
                                           0x04, 0x01, 0x02, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i got = load32(bytes);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(got, 4), _mm256_set1_epi8(0x0F));
  const __m256i kind = _mm256_and_si256(_mm256_shuffle_epi8(by_low, got), _mm256_shuffle_epi8(by_high, high));
  return _mm256_and_si256(kind, load32(places));
}

// Up to `whole` records.
__attribute__((target("avx2"))) std::size_t count_fitting_records_32(const char* bytes, const unsigned char* places,
                                                                      std::size_t length, std::size_t whole) {
  // The tail as the last thirty-two bytes, overlapping what was tested.
  const std::size_t tail = length - 32;
  std::size_t count = 0;
  for (const char* record = bytes; count < whole; ++count, record += length) {
    // A lane that stays 0 is a place the byte does not fit.
    __m256i least = places_fitted_32(record + tail, places + tail);
    for (std::size_t at = 0; at < tail; at += 32) least = _mm256_min_epu8(places_fitted_32(record + at, places + at), least);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(least, _mm256_setzero_si256())) != 0) break;
  }
  return count;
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

unsigned char record_place_of(char byte) {
  if (is_hex_digit(byte)) return record_place::hex_digit;
  if (byte == ',') return record_place::comma;
  if (byte == '\r') return record_place::carriage_return;
  if (byte == '\n') return record_place::line_feed;
  return 0;
}

std::size_t count_fitting_records(const char* bytes, std::size_t size, const unsigned char* places,
                                  std::size_t length, std::size_t most) {
  const std::size_t whole = std::min(size / length, most);
#if defined(KELDORAN_HAS_AVX2_PATH)
  if (length >= 32 && has_avx2()) return count_fitting_records_32(bytes, places, length, whole);
#endif
  std::size_t count = 0;
#if defined(__SSE2__)
  // The kinds from compares: the digits' test and one per other byte.
  auto places_fitted = [&](const char* at, const unsigned char* place) {
    const __m128i got = load16(at);
    auto kind_if = [](__m128i lanes, char kind) { return _mm_and_si128(lanes, _mm_set1_epi8(kind)); };
    const __m128i kind = _mm_or_si128(
        _mm_or_si128(kind_if(hex_digit_lanes(got), record_place::hex_digit),
                     kind_if(_mm_cmpeq_epi8(got, _mm_set1_epi8(',')), record_place::comma)),
        _mm_or_si128(kind_if(_mm_cmpeq_epi8(got, _mm_set1_epi8('\r')), record_place::carriage_return),
                     kind_if(_mm_cmpeq_epi8(got, _mm_set1_epi8('\n')), record_place::line_feed)));
    return _mm_and_si128(kind, load16(place));
  };
  for (const char* record = bytes; count < whole; ++count, record += length) {
    __m128i least = _mm_set1_epi8(-1);
    std::size_t at = 0;
    for (; at + 16 <= length; at += 16) least = _mm_min_epu8(least, places_fitted(record + at, places + at));
    // The tail as the last sixteen bytes, overlapping what was tested.
    if (at != length) least = _mm_min_epu8(least, places_fitted(record + length - 16, places + length - 16));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0) break;
  }
#else
  for (const char* record = bytes; count < whole; ++count, record += length) {
    std::size_t at = 0;
    while (at < length && (record_place_of(record[at]) & places[at]) != 0) ++at;
    if (at != length) break;
  }
#endif
  return count;
}

}  // namespace keldoran
