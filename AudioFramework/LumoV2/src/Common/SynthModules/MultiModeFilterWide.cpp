// The filter's lane loops in AVX registers. This unit alone is built for AVX (see the library's
// build file) and only templates of FilterLaneLoops are instantiated here, with a register struct
// of this unit, so none of its code is shared with the units built for the baseline processor.
#include "AudioFramework/LumoV2/src/Common/SynthModules/FilterLaneLoops.h"

#include <immintrin.h>

namespace Sylo
{
namespace
{
struct AvxLanes
{
    using T = __m256;
    static constexpr int kWidth = 8;
    static T Set1(float value) { return _mm256_set1_ps(value); }
    static T Zero() { return _mm256_setzero_ps(); }
    static T Load(const float* values) { return _mm256_load_ps(values); }
    static void Store(float* values, T v) { _mm256_store_ps(values, v); }
    static T Gather(const float* const* rows, int i)
    {
        return _mm256_setr_ps(rows[0][i], rows[1][i], rows[2][i], rows[3][i], rows[4][i], rows[5][i], rows[6][i],
                              rows[7][i]);
    }
    static T Add(T a, T b) { return _mm256_add_ps(a, b); }
    static T Sub(T a, T b) { return _mm256_sub_ps(a, b); }
    static T Mul(T a, T b) { return _mm256_mul_ps(a, b); }
    static T Div(T a, T b) { return _mm256_div_ps(a, b); }
    static T And(T a, T b) { return _mm256_and_ps(a, b); }
    static T Or(T a, T b) { return _mm256_or_ps(a, b); }
    static T AndNot(T mask, T x) { return _mm256_andnot_ps(mask, x); }
    // Ordered: as the SSE comparisons (false for NaN).
    static T CmpGt(T a, T b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
    static T CmpLt(T a, T b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
};
} // namespace

void RunFilterLanesWide(MultiModeFilter::Lane* const* lanes, float* const* y, int count, bool guarded, bool sameGains)
{
    FilterLaneLoops::RunGroup<AvxLanes>(lanes, y, count, guarded, sameGains);
    // The upper halves of the registers are cleared for the SSE code that follows.
    _mm256_zeroupper();
}
} // namespace Sylo
