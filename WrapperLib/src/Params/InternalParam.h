#pragma once
// The parameter object of an internal parameter (identifier with bit 31 set): lives in the
// controller only; its value is whatever was set last.
#include "WrapperLib/src/Params/BaseParameter.h"

namespace Sylo
{
class InternalParam : public BaseParameter
{
public:
    InternalParam(const Setup& setup, const char16_t* title) : BaseParameter(setup), mTitle(title) {}

    const ParamValue& GetValue() override { return mValue; }
    void OnValueSet(const ParamValue&, uint32_t) override {}
    const char16_t* GetTitle() const override { return mTitle; }

private:
    const char16_t* mTitle; // the descriptor's, not owned
};
} // namespace Sylo
