#pragma once
// Per-sample math of the effect chain's hot loops.
namespace Sylo
{
// tanh as a 13/6 odd rational function: within a few units in the last place of tanh for every
// float, a fraction of the library call's cost, and free of branches so that loops over a block
// vectorise. Beyond |x| = 7.9053111 tanh rounds to +-1 in single precision, so the argument is
// held there. NaN stays NaN.
inline float EffectTanh(float x)
{
    constexpr float kLimit = 7.90531110763549805f;
    x = x > kLimit ? kLimit : (x < -kLimit ? -kLimit : x);
    const float x2 = x * x;
    float p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = p * x2 + -8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    p *= x;
    float q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;
    return p / q;
}
} // namespace Sylo
