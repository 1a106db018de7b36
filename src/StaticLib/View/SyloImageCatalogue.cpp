/*
 * Builds, once and on first use, the table of size and frame count for each image role that the
 * header's Spec and FrameHeight read. Catalogue fills an array indexed by the role's enum value,
 * one Set call per role. The key roles are filled in a loop, because their names are made from
 * note numbers rather than written out. GetCatalogue keeps a single static instance, and Spec
 * checks the role's range before indexing.
 */
#include "src/StaticLib/View/SyloImageCatalogue.h"

#include "SharedSources/SyloAssert.h"

#include <array>
#include <string>

namespace Sylo
{
namespace
{
struct Catalogue
{
    // Value-initialised, so a role that no Set call reaches keeps a null name and zero sizes.
    std::array<SyloImageSpec, kSyloImageCount> mSpecs{};
    // Owns the generated key names, because mSpecs keeps only their c_str pointers. These strings
    // must live as long as the catalogue and must not be reassigned after the loop. Released names
    // take the first 37 slots and pressed names the next 37.
    std::array<std::string, 2 * kSyloKeyboardKeyCount> mKeyNames;

    // frames defaults to 1 for single images. For a strip, h is the whole strip's height, so
    // FrameHeight returns h / frames.
    void Set(SyloImageId id, const char* name, int32_t w, int32_t h, int32_t frames = 1)
    {
        mSpecs[static_cast<size_t>(id)] = SyloImageSpec{name, w, h, frames};
    }

    Catalogue()
    {
        using I = SyloImageId;
        Set(I::kButtonNormal, "ButtonNormal", 80, 31);
        Set(I::kButtonOver, "ButtonOver", 80, 31);
        Set(I::kButtonDown, "ButtonDown", 80, 31);
        Set(I::kCloseNormal, "CloseNormal", 18, 18);
        Set(I::kCloseOver, "CloseOver", 18, 18);
        Set(I::kCloseDown, "CloseDown", 18, 18);
        Set(I::kToolbarBackground, "ToolbarBackground", 911, 44);
        Set(I::kToolbarSeparator, "ToolbarSeparator", 2, 34);
        Set(I::kSavePressed, "SavePressed", 42, 31);
        Set(I::kSaveOver, "SaveOver", 42, 31);
        Set(I::kSaveNormal, "SaveNormal", 42, 31);
        Set(I::kSaveAsPressed, "SaveAsPressed", 42, 31);
        Set(I::kSaveAsOver, "SaveAsOver", 42, 31);
        Set(I::kSaveAsNormal, "SaveAsNormal", 42, 31);
        Set(I::kImportPressed, "ImportPressed", 42, 31);
        Set(I::kImportOver, "ImportOver", 42, 31);
        Set(I::kImportNormal, "ImportNormal", 42, 31);
        Set(I::kExportPressed, "ExportPressed", 42, 31);
        Set(I::kExportOver, "ExportOver", 42, 31);
        Set(I::kExportNormal, "ExportNormal", 42, 31);
        Set(I::kMidiAssignPressed, "MidiAssignPressed", 42, 31);
        Set(I::kMidiAssignOver, "MidiAssignOver", 42, 31);
        Set(I::kMidiAssignNormal, "MidiAssignNormal", 42, 31);
        Set(I::kMonoPolyPressed, "MonoPolyPressed", 49, 31);
        Set(I::kMonoPolyOver, "MonoPolyOver", 49, 31);
        Set(I::kMonoPolyNormal, "MonoPolyNormal", 49, 31);
        Set(I::kTopPanelTogglePressed, "TopPanelTogglePressed", 56, 31);
        Set(I::kTopPanelToggleOver, "TopPanelToggleOver", 56, 31);
        Set(I::kTopPanelToggleNormal, "TopPanelToggleNormal", 56, 31);
        Set(I::kPreviousPressed, "PreviousPressed", 17, 17);
        Set(I::kPreviousOver, "PreviousOver", 17, 17);
        Set(I::kPreviousNormal, "PreviousNormal", 17, 17);
        Set(I::kNextPressed, "NextPressed", 17, 17);
        Set(I::kNextOver, "NextOver", 17, 17);
        Set(I::kNextNormal, "NextNormal", 17, 17);
        Set(I::kComboPressed, "ComboPressed", 154, 29);
        Set(I::kComboOver, "ComboOver", 154, 29);
        Set(I::kComboNormal, "ComboNormal", 154, 29);
        Set(I::kComboArrow, "ComboArrow", 17, 17);
        Set(I::kComboArrowAlt1, "ComboArrowAlt1", 17, 17);
        Set(I::kComboArrowAlt2, "ComboArrowAlt2", 17, 17);
        Set(I::kLoadMeter, "LoadMeter", 82, 18);
        Set(I::kSeamStrip760, "SeamStrip760", 760, 9);
        Set(I::kSeamStrip909, "SeamStrip909", 909, 11);
        Set(I::kSlidePlate889, "SlidePlate889", 889, 239);
        Set(I::kSlidePlate899, "SlidePlate899", 899, 174);
        Set(I::kMainBackground, "MainBackground", 909, 652);
        Set(I::kTopPanelBackground, "TopPanelBackground", 877, 251);
        Set(I::kTopPanelOverlay, "TopPanelOverlay", 877, 251);
        Set(I::kAboutBox, "AboutBox", 559, 255);
        // Knob strips stack square frames vertically: 95 frames of 61x61 give an image 61 wide and
        // 5795 high.
        Set(I::kKnobBig, "KnobBig", 61, 61 * 95, 95);
        Set(I::kKnobLarge, "KnobLarge", 57, 57 * 95, 95);
        Set(I::kKnobBandPass, "KnobBandPass", 46, 46 * 95, 95);
        Set(I::kKnobSmall, "KnobSmall", 45, 45 * 95, 95);
        // Effect knob frames are not square: 65 frames of 35x39, so FrameHeight gives 39 while the
        // width stays 35.
        Set(I::kFxKnob, "FxKnob", 35, 39 * 65, 65);
        Set(I::kMatrixKnob, "MatrixKnob", 35, 39 * 65, 65);
        // Switch heights also cover the whole strip: 44 over 2 frames gives frames 22 high.
        Set(I::kSwitch2, "Switch2", 34, 44, 2);
        Set(I::kSwitch3, "Switch3", 47, 66, 3);
        Set(I::kArpSwitch3, "ArpSwitch3", 48, 72, 3);
        Set(I::kArpSwitch2, "ArpSwitch2", 36, 48, 2);
        Set(I::kSwitch4, "Switch4", 65, 96, 4);
        Set(I::kPortamentoRocker, "PortamentoRocker", 20, 76, 2);
        Set(I::kFaderCap, "FaderCap", 15, 23);
        Set(I::kChorusShapeUp, "ChorusShapeUp", 17, 32);
        Set(I::kChorusShapeDown, "ChorusShapeDown", 17, 32);
        Set(I::kLampLit, "LampLit", 37, 37);
        Set(I::kLampUnlit, "LampUnlit", 37, 37);
        Set(I::kSmallToggleOn, "SmallToggleOn", 17, 17);
        Set(I::kSmallToggleOff, "SmallToggleOff", 17, 17);
        Set(I::kDistoPage, "DistoPage", 340, 164);
        Set(I::kChorusPage, "ChorusPage", 340, 164);
        Set(I::kDelayPage, "DelayPage", 340, 164);
        Set(I::kModulationsTitleStrip, "ModulationsTitleStrip", 14, 210);
        Set(I::kFxTitleStrip, "FxTitleStrip", 14, 210);
        Set(I::kKbFollowBackground, "KbFollowBackground", 453, 164);
        Set(I::kVoiceProgrammerBackground, "VoiceProgrammerBackground", 453, 164);
        Set(I::kMatrixBackground, "MatrixBackground", 453, 164);
        // Fills the 37 released and 37 pressed key roles. KeyImage maps key index k to
        // kKeyReleasedFirst + k or kKeyPressedFirst + k. For example, k 0 is note 48, named
        // KeyReleased48 and KeyPressed48.
        for (int32_t k = 0; k < kSyloKeyboardKeyCount; ++k)
        {
            const int32_t note = kSyloKeyboardFirstNote + k;
            mKeyNames[static_cast<size_t>(k)] = "KeyReleased" + std::to_string(note);
            mKeyNames[static_cast<size_t>(k + kSyloKeyboardKeyCount)] = "KeyPressed" + std::to_string(note);
            Set(SyloImageCatalogue::KeyImage(k, false), mKeyNames[static_cast<size_t>(k)].c_str(), 613, 155);
            Set(SyloImageCatalogue::KeyImage(k, true),
                mKeyNames[static_cast<size_t>(k + kSyloKeyboardKeyCount)].c_str(), 613, 155);
        }
        Set(I::kOctaveDownPressed, "OctaveDownPressed", 15, 142);
        Set(I::kOctaveDownNormal, "OctaveDownNormal", 15, 142);
        Set(I::kOctaveDownOver, "OctaveDownOver", 15, 142);
        Set(I::kOctaveUpPressed, "OctaveUpPressed", 15, 142);
        Set(I::kOctaveUpNormal, "OctaveUpNormal", 15, 142);
        Set(I::kOctaveUpOver, "OctaveUpOver", 15, 142);
        Set(I::kBoardOn, "BoardOn", 58, 25);
        Set(I::kBoardOff, "BoardOff", 58, 25);
        Set(I::kBoardSpare, "BoardSpare", 58, 25);
        Set(I::kMatrixHeader, "MatrixHeader", 531, 23);
    }
};

// A function-local static, so the table is built on the first call and its initialisation is
// thread-safe under C++11 rules. The returned reference and the name pointers stay valid for the
// rest of the program.
const Catalogue& GetCatalogue()
{
    static const Catalogue sCatalogue;
    return sCatalogue;
}
} // namespace

const SyloImageSpec& SyloImageCatalogue::Spec(SyloImageId id)
{
    const auto index = static_cast<int32_t>(id);
    // An index outside 0..kSyloImageCount-1 fails the assertion and gets the first row,
    // kButtonNormal's, instead of reading past the array. Such an index can arrive, for instance,
    // through the Spec(int32_t) overload.
    if (!SYLO_ASSERT(index >= 0 && index < kSyloImageCount))
        return GetCatalogue().mSpecs[0];
    return GetCatalogue().mSpecs[static_cast<size_t>(index)];
}
} // namespace Sylo
