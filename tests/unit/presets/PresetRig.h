/*
 * Gives each preset test a temporary data home and a controller initialised in SetUp and closed in
 * TearDown. Close must run in its order: wait until idle, terminate, wait for the processor's
 * answers, then release. Randomise sets every VST value, each float value of the processed block
 * and the preset type text from one seed.
 */
#pragma once
// A temporary data folder and one initialised controller whose preset manager works on it.
#include "tests/unit/presetfiles/TempDataHome.h"
#include "tests/unit/presets/PresetController.h"

#include <gtest/gtest.h>

#include <random>

namespace Sylo::TestSupport
{
// A temporary data folder and one initialised controller.
class PresetTest : public ::testing::Test
{
protected:
    void SetUp() override { mController = MakeController(); }
    void TearDown() override
    {
        // A test that closed mController itself leaves it null, so it is not closed a second time.
        if (mController != nullptr)
            Close(mController);
    }

    Steinberg::IPtr<PresetController> MakeController()
    {
        auto controller = Steinberg::owned(new PresetController());
        EXPECT_EQ(controller->initialize(nullptr), Steinberg::kResultOk);
        return controller;
    }
    void Close(Steinberg::IPtr<PresetController>& controller)
    {
        controller->WaitIdle();
        controller->terminate();
        controller->WaitForAnswers();
        // Nulling the caller's pointer drops this reference and marks the controller as closed.
        controller = nullptr;
    }

    PathString P(const std::string& relative) const { return U16<1024>(mHome.Path(relative)); }

    // Every VST value and a few internal ones to random values that a file keeps exactly.
    void Randomise(PresetController& c, uint32_t seed)
    {
        std::mt19937 random(seed);
        for (ParamId id = 0; id < VstParamIds::kNumParams; ++id)
            c.SetParamValue(ChangeSources::kController, id, ParamValue(float(random() % 1000) / 999.0f));
        for (ParamId id = InternalParamIds::GetFirstParamId(ParamBlockKinds::kProcessed);
             id <= InternalParamIds::GetLastParamId(ParamBlockKinds::kProcessed); ++id)
        {
            const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(id);
            if (d.mDataType == kFloat)
                c.SetParamValue(ChangeSources::kController, id, ParamValue(float(random() % 1000) / 999.0f));
        }
        ParamValue type = ParamValue::OfType(kString32);
        // The seed picks the letter: seed 27 gives 27 % 26 = 1, so the text is "Type B".
        const std::u16string text = u"Type " + std::u16string(1, char16_t(u'A' + seed % 26));
        type.SetString(text.data(), uint32_t(text.size()), false);
        c.SetParamValue(ChangeSources::kController, InternalParamIds::kPresetType, type);
    }

    TempDataHome mHome;
    Steinberg::IPtr<PresetController> mController;
};
} // namespace Sylo::TestSupport
