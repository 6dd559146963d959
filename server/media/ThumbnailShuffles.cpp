/*
 * Plans SSSE3 byte shuffles once per row layout and runs them on each row: RowShuffle gathers kept
 * samples, narrowing 16-bit words first, and YuvShuffle expands kept YUV groups into U Y V bytes.
 * The constructors choose the step width, whether a step reads one or two 16-byte vectors, the
 * shuffle masks, and how many whole steps fit before a load would pass the last kept unit; keep
 * and expand only run the loops. Without SSSE3, or when the layout fits no step, steps_ stays 0
 * and both calls return 0.
 */
#include "media/ThumbnailShuffles.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace thumbnail {
namespace {

constexpr uint8_t kNothing = 0x80; // a shuffle index that writes a zero byte

bool canShuffleBytes() {
#if defined(__x86_64__)
    static const bool supported = __builtin_cpu_supports("ssse3") != 0;
    return supported;
#else
    return false;
#endif
}

// Where sample s of a row lies in the units a step shuffles: its byte, or for words its place among the
// narrowed samples. Two packed samples share three bytes, the first at byte 0 and the second at byte 2.
uint64_t unitOf(Storage storage, uint64_t sample) {
    // Example: packed sample 3 is the second of the pair that starts at sample 2, so its unit is 3
    // / 2 x 3 + 1 x 2 = 5.
    return storage == Storage::Packed ? sample / 2 * 3 + sample % 2 * 2 : sample;
}

// Whole steps from the start of `units` units when a step moves on `stepUnits` and reads `loadUnits` from
// where it starts, and at most `limit` of them.
uint64_t wholeSteps(uint64_t units, uint64_t stepUnits, uint64_t loadUnits, uint64_t limit) {
    // A step starting at unit s reads up to s + loadUnits, so the last allowed start is units -
    // loadUnits; e.g. 199 units with steps and loads of 32 give (199 - 32) / 32 + 1 = 6 steps.
    return units < loadUnits ? 0 : std::min(limit, (units - loadUnits) / stepUnits + 1);
}

#if defined(__x86_64__)
struct RowSteps {
    const uint8_t* fromFirst;
    const uint8_t* fromSecond;
    uint64_t steps;
    uint64_t stepUnits;
    uint32_t outBytes;
    uint8_t shift;
};

// Sixteen little-endian words from `words`, each shifted right and cut to its low 8 bits (a plain
// conversion to 8 bits; packus alone would saturate a word with bits above the format's depth).
__attribute__((target("ssse3"))) inline __m128i narrowed(const uint8_t* words, __m128i shift,
                                                         __m128i lowByte) {
    const __m128i first = _mm_srl_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)), shift);
    const __m128i second =
        _mm_srl_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 16)), shift);
    return _mm_packus_epi16(_mm_and_si128(first, lowByte), _mm_and_si128(second, lowByte));
}

__attribute__((target("ssse3"))) inline void storeLeading(uint8_t* out, __m128i kept, uint32_t bytes) {
    if (bytes == 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), kept);
    } else if (bytes == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), kept);
    } else {
        const int32_t low = _mm_cvtsi128_si32(kept);
        std::memcpy(out, &low, 4);
    }
}

template <bool kWords, bool kTwoVectors>
__attribute__((target("ssse3"))) void shuffleRow(const uint8_t* row, uint8_t* out, const RowSteps& plan) {
    const __m128i fromFirst = _mm_load_si128(reinterpret_cast<const __m128i*>(plan.fromFirst));
    const __m128i fromSecond = _mm_load_si128(reinterpret_cast<const __m128i*>(plan.fromSecond));
    const __m128i shift = _mm_cvtsi32_si128(plan.shift);
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    // For words a unit is one 2-byte source sample, so offsets are doubled and the second vector
    // starts 32 bytes (16 words) later.
    for (uint64_t step = 0; step < plan.steps; ++step, out += plan.outBytes) {
        const uint64_t unit = step * plan.stepUnits;
        __m128i first;
        __m128i second = _mm_setzero_si128();
        if constexpr (kWords) {
            first = narrowed(row + unit * 2, shift, lowByte);
            if constexpr (kTwoVectors) {
                second = narrowed(row + unit * 2 + 32, shift, lowByte);
            }
        } else {
            first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + unit));
            if constexpr (kTwoVectors) {
                second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + unit + 16));
            }
        }
        // A mask byte with its high bit set writes zero, so each output byte comes from exactly
        // one of the two shuffles and OR merges them.
        __m128i kept = _mm_shuffle_epi8(first, fromFirst);
        if constexpr (kTwoVectors) {
            kept = _mm_or_si128(kept, _mm_shuffle_epi8(second, fromSecond));
        }
        storeLeading(out, kept, plan.outBytes);
    }
}

__attribute__((target("ssse3"))) void expandGroups(const uint8_t* in, uint8_t* out, uint64_t steps,
                                                   uint64_t stepBytes, bool twoVectors,
                                                   const std::array<std::array<uint8_t, 16>, 4>& masks) {
    const auto mask = [&masks](int i) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(masks[static_cast<size_t>(i)].data()));
    };
    const __m128i lowFromFirst = mask(0), lowFromSecond = mask(1), highFromFirst = mask(2),
                  highFromSecond = mask(3);
    for (uint64_t step = 0; step < steps; ++step, in += stepBytes, out += 24) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        __m128i low = _mm_shuffle_epi8(first, lowFromFirst);
        __m128i high = _mm_shuffle_epi8(first, highFromFirst);
        if (twoVectors) {
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
            low = _mm_or_si128(low, _mm_shuffle_epi8(second, lowFromSecond));
            high = _mm_or_si128(high, _mm_shuffle_epi8(second, highFromSecond));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), high);
    }
}
#endif

} // namespace

RowShuffle::RowShuffle(Storage storage, uint32_t channels, uint64_t stride, uint64_t count, uint8_t shift)
    : storage_(storage), shift_(shift) {
    // A stride below channels would make groups overlap; each of these cases leaves steps_ at 0,
    // so keep converts nothing.
    if (!canShuffleBytes() || count == 0 || channels == 0 || stride < channels) {
        return;
    }
    const uint64_t readable = unitOf(storage, (count - 1) * stride + channels - 1) + 1;
    // e.g. RGB with stride 3 becomes count x 3 single samples, which the 16-wide step can take;
    // three channels with a gap between groups divide none of the widths below.
    if (stride == channels) {
        // A run of every sample: one sample a group.
        count *= channels;
        channels = 1;
        stride = 1;
    }
    // Samples of group 0, as offsets from its start.
    std::array<uint64_t, 4> samples{};
    for (uint32_t c = 0; c < channels; ++c) {
        samples[c] = c;
    }
    // Example, stride 1: samples 0 and 1 sit at units 0 and 2 and the next pair starts at 3, so an
    // odd stride has no fixed unit spacing. Two groups merge into one of stride 2 (3 units), and
    // an odd last group is left to the caller.
    if (storage == Storage::Packed && stride % 2 != 0) {
        // Packed pairs repeat every two samples: with an odd stride two groups make one.
        if (channels * 2 > samples.size()) {
            // Three channels doubled would not fit the four-entry samples array, so no shuffle is
            // planned.
            return;
        }
        for (uint32_t c = 0; c < channels; ++c) {
            samples[channels + c] = stride + c;
        }
        channels *= 2;
        stride *= 2;
        count /= 2;
    }
    const uint64_t groupUnits = unitOf(storage, stride);
    const uint64_t lastUnit = unitOf(storage, samples[channels - 1]);
    // Widest output first; a width is taken only when it holds whole groups and its last sample
    // lies inside two 16-unit vectors. Example, bytes with stride 2: 16 groups, last unit 0 + 15 x
    // 2 = 30 < 32, so two vectors and a 32-unit step.
    for (uint32_t out : {16u, 8u, 4u}) {
        const uint64_t groups = out / channels;
        if (out % channels != 0 || lastUnit + (groups - 1) * groupUnits >= 32) {
            continue;
        }
        outBytes_ = out;
        twoVectors_ = lastUnit + (groups - 1) * groupUnits >= 16;
        stepUnits_ = groups * groupUnits;
        steps_ = wholeSteps(readable, stepUnits_, twoVectors_ ? 32 : 16, count / groups);
        break;
    }
    fromFirst_.fill(kNothing);
    fromSecond_.fill(kNothing);
    // Output byte o is sample o % channels of group o / channels; its unit picks the vector (below
    // 16 the first) and the byte within it, while the other mask keeps kNothing there.
    for (uint32_t o = 0; o < outBytes_; ++o) {
        const uint64_t unit = o / channels * groupUnits + unitOf(storage, samples[o % channels]);
        (unit < 16 ? fromFirst_[o] : fromSecond_[o]) = static_cast<uint8_t>(unit % 16);
    }
}

uint64_t RowShuffle::keep(const uint8_t* row, uint8_t* out) const {
#if defined(__x86_64__)
    if (steps_ == 0) {
        return 0;
    }
    // The template arguments fix storage and vector count per loop; Packed rows take the byte path
    // because packed units are bytes.
    const RowSteps plan{fromFirst_.data(), fromSecond_.data(), steps_, stepUnits_, outBytes_, shift_};
    if (storage_ == Storage::Word) {
        twoVectors_ ? shuffleRow<true, true>(row, out, plan) : shuffleRow<true, false>(row, out, plan);
    } else {
        twoVectors_ ? shuffleRow<false, true>(row, out, plan) : shuffleRow<false, false>(row, out, plan);
    }
    return steps_ * outBytes_;
#else
    (void)row;
    (void)out;
    return 0;
#endif
}

YuvShuffle::YuvShuffle(const YuvGroupLayout& layout, uint64_t groupStride, uint64_t groups) {
    const uint64_t perStep = 8 / layout.pixels;
    // Example: two pixels in 4 bytes, groups 8 bytes apart: perStep 4, window 3 x 8 + 4 = 28
    // bytes, so two vectors and 32 bytes a step; a window above 32 bytes gets no shuffle.
    if (!canShuffleBytes() || groups == 0 || (perStep - 1) * groupStride + layout.bytes > 32) {
        return;
    }
    groupsPerStep_ = perStep;
    stepBytes_ = perStep * groupStride;
    twoVectors_ = (perStep - 1) * groupStride + layout.bytes > 16;
    // The last kept group ends at (groups - 1) x groupStride + bytes; only whole steps are
    // counted, so leftover groups fewer than perStep are the caller's.
    steps_ = wholeSteps((groups - 1) * groupStride + layout.bytes, stepBytes_, twoVectors_ ? 32 : 16,
                        groups / perStep);
    for (auto& mask : masks_) {
        mask.fill(kNothing);
    }
    // Output byte o is component o % 3 of pixel o / 3 (U, Y, V); the masks_ index is the output
    // half x 2 plus the source vector, the order expandGroups loads them in.
    for (uint64_t o = 0; o < 24; ++o) {
        const uint64_t pixel = o / 3;
        const uint64_t component = o % 3;
        const uint64_t at = component == 0   ? layout.u
                            : component == 2 ? layout.v
                                             : layout.y[pixel % layout.pixels];
        const uint64_t source = pixel / layout.pixels * groupStride + at;
        masks_[(o / 16) * 2 + source / 16][o % 16] = static_cast<uint8_t>(source % 16);
    }
}

uint64_t YuvShuffle::expand(const uint8_t* groups, uint8_t* out) const {
#if defined(__x86_64__)
    if (steps_ == 0) {
        return 0;
    }
    expandGroups(groups, out, steps_, stepBytes_, twoVectors_, masks_);
    return steps_ * groupsPerStep_;
#else
    (void)groups;
    (void)out;
    return 0;
#endif
}

} // namespace thumbnail
