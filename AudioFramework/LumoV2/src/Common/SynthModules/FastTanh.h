#pragma once
// tanh for the filter's feedback loop: a 13/6 odd rational approximation that stays within 1e-6
// of tanh (a few units in the last place) for every float, at a fraction of the library's cost.
// Beyond |x| = 7.9053111 tanh rounds to +-1 in single precision, so the argument is clamped there.
namespace Sylo
{
inline float FastTanh(float x)
{
    constexpr float kClamp = 7.90531110763549805f;
    // NaN stays NaN: both comparisons are false.
    x = x > kClamp ? kClamp : (x < -kClamp ? -kClamp : x);
    // The filter waits for each result, so both polynomials in x^2 are evaluated in Estrin's
    // order (short dependency chains) rather than Horner's.
    const float y = x * x;
    const float y2 = y * y;
    const float y4 = y2 * y2;
    const float p01 = 4.89352455891786e-03f + 6.37261928875436e-04f * y;
    const float p23 = 1.48572235717979e-05f + 5.12229709037114e-08f * y;
    const float p45 = -8.60467152213735e-11f + 2.00018790482477e-13f * y;
    const float p6 = -2.76076847742355e-16f;
    const float p = x * ((p01 + p23 * y2) + (p45 + p6 * y2) * y4);
    const float q01 = 4.89352518554385e-03f + 2.26843463243900e-03f * y;
    const float q23 = 1.18534705686654e-04f + 1.19825839466702e-06f * y;
    const float q = q01 + q23 * y2;
    return p / q;
}
} // namespace Sylo
