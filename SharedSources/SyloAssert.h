#pragma once
// The one assertion facility of the system. An assertion that fails reports its expression, the
// source file and the line on standard output and execution continues (shipped builds included).
// SYLO_ASSERT yields the condition's truth, so that code that guards memory can act on it:
//     if (!SYLO_ASSERT(index < kCount)) return;

namespace Sylo
{
using AssertHook = void (*)(const char* expression, const char* file, int line);

// Writes the report (and calls the installed hook, if any).
void ReportAssertion(const char* expression, const char* file, int line) noexcept;

// Installs a hook that sees every report (tests count and capture them); returns the previous one.
// With a hook installed the report is still written unless SetAssertQuiet(true).
AssertHook SetAssertHook(AssertHook hook) noexcept;
void SetAssertQuiet(bool quiet) noexcept;
} // namespace Sylo

#define SYLO_ASSERT(cond) \
    (static_cast<bool>(cond) ? true : (::Sylo::ReportAssertion(#cond, __FILE__, __LINE__), false))
