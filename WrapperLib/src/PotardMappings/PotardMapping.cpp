/*
 * Implements the knob response curves, each as a forward Map and its inverse Unmap in single
 * precision. The bipolar curves fold x about the centre with u = 2x - 1, shape each half apart
 * from the other and keep 0.5 at 0.5. The exponential curves store k and a scale factor worked out
 * once. The table curve interpolates in points it does not own, and the power curve uses a movable
 * centre that maps onto itself.
 */
#include "WrapperLib/src/PotardMappings/PotardMapping.h"

#include "SharedSources/SyloAssert.h"

#include <cmath>

namespace Sylo
{
namespace
{
constexpr float kOneThird = 0.33333334f;

// std::signbit counts -0 as negative and gives -1; 0 counts as positive.
float Sign(float u) { return std::signbit(u) ? -1.0f : 1.0f; }
} // namespace

float LinearPotardMapping::Map(float x) const { return x; }
float LinearPotardMapping::Unmap(float y) const { return y; }

float X2PotardMapping::Map(float x) const { return x * x; }
float X2PotardMapping::Unmap(float y) const { return std::sqrt(y); }

float X3PotardMapping::Map(float x) const { return x * x * x; }
float X3PotardMapping::Unmap(float y) const { return std::pow(y, kOneThird); }

float BipolarX2PotardMapping::Map(float x) const
{
    const float u = 2.0f * x - 1.0f;
    // x = 0.75 gives u = 0.5 and 0.5 * 0.25 + 0.5 = 0.625.
    return 0.5f * u * u * Sign(u) + 0.5f;
}

float BipolarX2PotardMapping::Unmap(float y) const
{
    // Each half takes its own square root, so the argument is never negative; y = 0.625 gives (0.5
    // + 1) * 0.5 = 0.75.
    if (y > 0.5f)
        return (std::sqrt(2.0f * y - 1.0f) + 1.0f) * 0.5f;
    return (1.0f - std::sqrt(1.0f - 2.0f * y)) * 0.5f;
}

float BipolarX3PotardMapping::Map(float x) const
{
    const float u = 2.0f * x - 1.0f;
    return 0.5f * u * u * u + 0.5f;
}

float BipolarX3PotardMapping::Unmap(float y) const { return (std::cbrt(2.0f * y - 1.0f) + 1.0f) * 0.5f; }

float InvX3PotardMapping::Map(float x) const
{
    const float b = 1.0f - x;
    return 1.0f - b * b * b;
}

float InvX3PotardMapping::Unmap(float y) const { return 1.0f - std::pow(1.0f - y, kOneThird); }

float BipolarInvX3PotardMapping::Map(float x) const
{
    const float u = 2.0f * x - 1.0f;
    const float b = 1.0f - std::fabs(u);
    // b is u's distance from its nearer end; x = 0.75 gives b = 0.5 and (1 - 0.125) * 0.5 + 0.5 =
    // 0.9375, which Unmap returns to 0.75.
    return (1.0f - b * b * b) * 0.5f * Sign(u) + 0.5f;
}

float BipolarInvX3PotardMapping::Unmap(float y) const
{
    if (y > 0.5f)
        return 1.0f - std::pow((1.0f - y) * 0.25f, kOneThird);
    return std::pow(y * 0.25f, kOneThird);
}

// mC makes Map(1) = (e^k - 1) * mC = 1, while Map(0) = 0.
ExponentialPotardMapping::ExponentialPotardMapping(float k) : mK(k), mC(1.0f / (std::exp(k) - 1.0f)) {}

float ExponentialPotardMapping::Map(float x) const { return (std::exp(mK * x) - 1.0f) * mC; }

float ExponentialPotardMapping::Unmap(float y) const { return std::log(y / mC + 1.0f) / mK; }

BipolarExpPotardMapping::BipolarExpPotardMapping(float k) : ExponentialPotardMapping(k) {}

float BipolarExpPotardMapping::Map(float x) const
{
    if (x > 0.5f)
        return (std::exp((2.0f * x - 1.0f) * mK) - 1.0f) * mC * 0.5f + 0.5f;
    // x = 0.5 takes this branch and gives (1 - 0) * 0.5 = 0.5; each half runs the exponential over
    // its distance from the centre.
    return (1.0f - (std::exp((1.0f - 2.0f * x) * mK) - 1.0f) * mC) * 0.5f;
}

float BipolarExpPotardMapping::Unmap(float y) const
{
    if (y > 0.5f)
        return std::log((2.0f * y - 1.0f) / mC + 1.0f) / mK * 0.5f + 0.5f;
    return (1.0f - std::log((1.0f - 2.0f * y) / mC + 1.0f) / mK) * 0.5f;
}

TablePotardMapping::TablePotardMapping(const float* points, int32_t count) : mPoints(points), mCount(count)
{
    SYLO_ASSERT(points != nullptr && count >= 2);
}

float TablePotardMapping::Map(float x) const
{
    if (x >= 1.0f)
        return mPoints[mCount - 1];
    if (!(x >= 0.0f)) // below the start or not a number
        return mPoints[0];
    // With 5 points, x = 0.3 gives p = 1.2, i = 1 and f = 0.2, so 0.8 * points[1] + 0.2 *
    // points[2].
    const float p = static_cast<float>(mCount - 1) * x;
    const int32_t i = static_cast<int32_t>(p);
    const float f = p - static_cast<float>(i);
    return (1.0f - f) * mPoints[i] + f * mPoints[i + 1];
}

float TablePotardMapping::Unmap(float y) const
{
    if (!(y > mPoints[0]))
        return 0.0f;
    if (y >= mPoints[mCount - 1])
        return 1.0f;
    // The first point above y marks the segment: points {0, 0.5, 1} and y = 0.75 give i = 1 and (1
    // + 0.5) / 2 = 0.75.
    for (int32_t i = 0; i < mCount - 1; ++i)
    {
        if (y < mPoints[i + 1])
            return (static_cast<float>(i) + (y - mPoints[i]) / (mPoints[i + 1] - mPoints[i]))
                   / static_cast<float>(mCount - 1);
    }
    return -1.0f;
}

InvPowPotardMapping::InvPowPotardMapping(float exponent, float centre) : mExponent(exponent), mCentre(centre) {}

float InvPowPotardMapping::Map(float x) const
{
    const float m = mCentre;
    if (x <= m)
        return m * std::pow(x / m, mExponent);
    return m + (1.0f - m) * (1.0f - std::pow(1.0f - (x - m) / (1.0f - m), mExponent));
}

float InvPowPotardMapping::Unmap(float y) const
{
    const float m = mCentre;
    if (y <= m)
        return m * std::exp(std::log(y / m) / mExponent);
    return m + (1.0f - m) * (1.0f - std::exp(std::log(1.0f - (y - m) / (1.0f - m)) / mExponent));
}
} // namespace Sylo
