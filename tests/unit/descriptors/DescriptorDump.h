#pragma once
// The whole descriptor table as stable text: one line of fields per parameter in id order, then its
// value names and its default data in hex. Floats in their shortest exact form.
#include <string>

namespace Sylo::TestSupport
{
std::string DumpParameterDescriptors();
std::string FormatFloat(float value);
} // namespace Sylo::TestSupport
