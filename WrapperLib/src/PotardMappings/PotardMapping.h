#pragma once
// Knob response curves. A parameter's normalised value x (0..1, the knob position and what the host
// automates) becomes a curve value y (0..1) before it is scaled to the parameter's range:
//     plain = minimum + (maximum - minimum) * Map(x)
// Every curve computes in single precision; Unmap is Map's inverse.
#include <cstdint>

namespace Sylo
{
namespace PotardMappingKinds
{
enum : uint32_t
{
    kLinear = 0,
    kX2 = 1,
    kX3 = 2,
    kBipolarX2 = 3,
    kBipolarX3 = 4,
    kInvX3 = 5,
    kBipolarInvX3 = 6,
    kExponential1 = 7, // 7..13: k = 1, 3, 5, 6.5, -1, -3, -5
    kExponential3 = 8,
    kExponential5 = 9,
    kExponential6_5 = 10,
    kExponentialMinus1 = 11,
    kExponentialMinus3 = 12,
    kExponentialMinus5 = 13,
    kBipolarExp1 = 14, // 14..16: k = 1, 3, 5
    kBipolarExp3 = 15,
    kBipolarExp5 = 16,
    kNumGenericKinds = 17,

    kFirstProductKind = 4096, // kinds of the product's factory start here
};
} // namespace PotardMappingKinds

class PotardMapping
{
public:
    // Mappings are handed out by the factory and owned (and deleted) by the caller through this
    // interface, so the destructor is virtual.
    virtual ~PotardMapping() = default;
    virtual float Map(float x) const = 0;
    virtual float Unmap(float y) const = 0;
};

class LinearPotardMapping : public PotardMapping
{
public:
    float Map(float x) const override;
    float Unmap(float y) const override;
};

class X2PotardMapping : public PotardMapping
{
public:
    float Map(float x) const override;
    float Unmap(float y) const override;
};

class X3PotardMapping : public PotardMapping
{
public:
    float Map(float x) const override;
    float Unmap(float y) const override;
};

class BipolarX2PotardMapping : public PotardMapping
{
public:
    float Map(float x) const override;
    float Unmap(float y) const override;
};

class BipolarX3PotardMapping : public PotardMapping
{
public:
    float Map(float x) const override;
    float Unmap(float y) const override;
};

class InvX3PotardMapping : public PotardMapping
{
public:
    float Map(float x) const override;
    float Unmap(float y) const override;
};

class BipolarInvX3PotardMapping : public PotardMapping
{
public:
    float Map(float x) const override;
    float Unmap(float y) const override;
};

// (e^(k x) - 1) / (e^k - 1); k > 0 bends towards the end, k < 0 towards the start.
class ExponentialPotardMapping : public PotardMapping
{
public:
    explicit ExponentialPotardMapping(float k);
    float Map(float x) const override;
    float Unmap(float y) const override;

protected:
    float mK;
    float mC; // 1 / (e^k - 1)
};

// The exponential curve mirrored about the centre (0.5, 0.5).
class BipolarExpPotardMapping : public ExponentialPotardMapping
{
public:
    explicit BipolarExpPotardMapping(float k);
    float Map(float x) const override;
    float Unmap(float y) const override;
};

// Piecewise linear through n points spaced evenly over 0..1. The points are constant data that
// outlive the mapping (they are not copied); they must rise strictly for Unmap to be exact.
class TablePotardMapping : public PotardMapping
{
public:
    TablePotardMapping(const float* points, int32_t count);
    float Map(float x) const override;
    float Unmap(float y) const override;

    const float* GetPoints() const { return mPoints; }
    int32_t GetCount() const { return mCount; }

private:
    const float* mPoints;
    int32_t mCount;
};

// A power curve m * (x / m)^e up to the centre m and its mirror image above it, so that the
// centre maps onto itself.
class InvPowPotardMapping : public PotardMapping
{
public:
    InvPowPotardMapping(float exponent, float centre);
    float Map(float x) const override;
    float Unmap(float y) const override;

    float GetExponent() const { return mExponent; }
    float GetCentre() const { return mCentre; }

protected:
    float mExponent;
    float mCentre;
};

class BipolarVariableCenterInvPowPotardMapping : public InvPowPotardMapping
{
public:
    BipolarVariableCenterInvPowPotardMapping(float exponent, float centre)
        : InvPowPotardMapping(exponent, centre)
    {
    }
};
} // namespace Sylo
