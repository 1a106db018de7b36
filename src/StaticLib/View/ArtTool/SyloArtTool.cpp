// Build-time art tool: draws every image of the editor, writes them as PNG files, as one C++
// source that embeds them in the library, and as a contact sheet for a person to review.
//     SyloArtTool <output folder>
// Writes <folder>/SyloArtData.cpp, <folder>/SyloArtContactSheet.png and <folder>/images/*.png.
#include "src/StaticLib/View/ArtTool/SyloArt.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Sylo;

namespace
{
juce::Image Render(SyloImageId id)
{
    using I = SyloImageId;
    using namespace SyloArt;
    const auto index = static_cast<int32_t>(id);
    const auto keyFirst = static_cast<int32_t>(I::kKeyReleasedFirst);
    if (index >= keyFirst && index < keyFirst + 2 * kSyloKeyboardKeyCount)
    {
        const int32_t k = index - keyFirst;
        return DrawKey(k % kSyloKeyboardKeyCount, k >= kSyloKeyboardKeyCount);
    }
    switch (id)
    {
    case I::kButtonNormal: return DrawButtonFace(0);
    case I::kButtonOver: return DrawButtonFace(1);
    case I::kButtonDown: return DrawButtonFace(2);
    case I::kCloseNormal: return DrawCloseButton(0);
    case I::kCloseOver: return DrawCloseButton(1);
    case I::kCloseDown: return DrawCloseButton(2);
    case I::kToolbarBackground: return DrawToolbarBackground();
    case I::kToolbarSeparator: return DrawToolbarSeparator();
    case I::kSavePressed: return DrawCaptionToggle(id, "Save", 0, false);
    case I::kSaveOver: return DrawCaptionToggle(id, "Save", 1, false);
    case I::kSaveNormal: return DrawCaptionToggle(id, "Save", 2, false);
    case I::kSaveAsPressed: return DrawCaptionToggle(id, "Save As", 0, false);
    case I::kSaveAsOver: return DrawCaptionToggle(id, "Save As", 1, false);
    case I::kSaveAsNormal: return DrawCaptionToggle(id, "Save As", 2, false);
    case I::kImportPressed: return DrawCaptionToggle(id, "Import", 0, false);
    case I::kImportOver: return DrawCaptionToggle(id, "Import", 1, false);
    case I::kImportNormal: return DrawCaptionToggle(id, "Import", 2, false);
    case I::kExportPressed: return DrawCaptionToggle(id, "Export", 0, false);
    case I::kExportOver: return DrawCaptionToggle(id, "Export", 1, false);
    case I::kExportNormal: return DrawCaptionToggle(id, "Export", 2, false);
    case I::kMidiAssignPressed: return DrawCaptionToggle(id, "MIDI", 0, true);
    case I::kMidiAssignOver: return DrawCaptionToggle(id, "MIDI", 1, true);
    case I::kMidiAssignNormal: return DrawCaptionToggle(id, "MIDI", 2, true);
    case I::kMonoPolyPressed: return DrawCaptionToggle(id, "Poly", 0, true);
    case I::kMonoPolyOver: return DrawCaptionToggle(id, "Poly", 1, true);
    case I::kMonoPolyNormal: return DrawCaptionToggle(id, "Poly", 2, true);
    case I::kTopPanelTogglePressed: return DrawCaptionToggle(id, "Mod/FX", 0, true);
    case I::kTopPanelToggleOver: return DrawCaptionToggle(id, "Mod/FX", 1, true);
    case I::kTopPanelToggleNormal: return DrawCaptionToggle(id, "Mod/FX", 2, true);
    case I::kPreviousPressed: return DrawPresetArrow(false, 0);
    case I::kPreviousOver: return DrawPresetArrow(false, 1);
    case I::kPreviousNormal: return DrawPresetArrow(false, 2);
    case I::kNextPressed: return DrawPresetArrow(true, 0);
    case I::kNextOver: return DrawPresetArrow(true, 1);
    case I::kNextNormal: return DrawPresetArrow(true, 2);
    case I::kComboPressed: return DrawComboFace(0);
    case I::kComboOver: return DrawComboFace(1);
    case I::kComboNormal: return DrawComboFace(2);
    case I::kComboArrow: return DrawComboArrow(0);
    case I::kComboArrowAlt1: return DrawComboArrow(1);
    case I::kComboArrowAlt2: return DrawComboArrow(2);
    case I::kLoadMeter: return DrawLoadMeter();
    case I::kSeamStrip760:
    case I::kSeamStrip909: return DrawSeamStrip(id);
    case I::kSlidePlate889:
    case I::kSlidePlate899: return DrawSlidePlate(id);
    case I::kMainBackground: return DrawMainBackground();
    case I::kTopPanelBackground: return DrawTopPanelBackground();
    case I::kTopPanelOverlay: return DrawTopPanelOverlay();
    case I::kAboutBox: return DrawAboutBox();
    case I::kKnobBig:
    case I::kKnobLarge:
    case I::kKnobBandPass:
    case I::kKnobSmall:
    case I::kFxKnob:
    case I::kMatrixKnob: return DrawKnobStrip(id);
    case I::kSwitch2:
    case I::kSwitch3:
    case I::kArpSwitch3:
    case I::kArpSwitch2:
    case I::kSwitch4:
    case I::kPortamentoRocker: return DrawSwitchStrip(id);
    case I::kFaderCap: return DrawFaderCap();
    case I::kChorusShapeUp: return DrawChorusShape(true);
    case I::kChorusShapeDown: return DrawChorusShape(false);
    case I::kLampLit: return DrawLamp(true);
    case I::kLampUnlit: return DrawLamp(false);
    case I::kSmallToggleOn: return DrawSmallToggle(true);
    case I::kSmallToggleOff: return DrawSmallToggle(false);
    case I::kDistoPage: return DrawEffectPage(0);
    case I::kChorusPage: return DrawEffectPage(1);
    case I::kDelayPage: return DrawEffectPage(2);
    case I::kModulationsTitleStrip: return DrawTitleStrip("MODULATION");
    case I::kFxTitleStrip: return DrawTitleStrip("EFFECTS");
    case I::kKbFollowBackground: return DrawKbFollowBackground();
    case I::kVoiceProgrammerBackground: return DrawVoiceProgrammerBackground();
    case I::kMatrixBackground: return DrawMatrixBackground();
    case I::kOctaveDownPressed: return DrawOctaveButton(true, 0);
    case I::kOctaveDownNormal: return DrawOctaveButton(true, 1);
    case I::kOctaveDownOver: return DrawOctaveButton(true, 2);
    case I::kOctaveUpPressed: return DrawOctaveButton(false, 0);
    case I::kOctaveUpNormal: return DrawOctaveButton(false, 1);
    case I::kOctaveUpOver: return DrawOctaveButton(false, 2);
    case I::kBoardOn: return DrawBoardButton(0);
    case I::kBoardOff: return DrawBoardButton(1);
    case I::kBoardSpare: return DrawBoardButton(2);
    case I::kMatrixHeader: return DrawMatrixHeader();
    default: break;
    }
    return {};
}

bool EncodePng(const juce::Image& image, juce::MemoryBlock& out)
{
    juce::MemoryOutputStream stream(out, false);
    juce::PNGImageFormat png;
    return png.writeImageToStream(image, stream);
}

// The embedded data as one string literal of escaped bytes (fast to compile) and a table of
// (offset, size) per role.
std::string MakeSource(const std::vector<juce::MemoryBlock>& pngs)
{
    static const char* const kHex = "0123456789abcdef";
    std::string s;
    size_t total = 0;
    for (const auto& block : pngs)
        total += block.getSize();
    s.reserve(total * 4 + total / 16 + 4096);
    s += "// Generated by SyloArtTool at build time. Do not edit.\n";
    s += "#include \"src/StaticLib/View/SyloArtData.h\"\n\n";
    s += "namespace Sylo\n{\nnamespace SyloArtData\n{\n";
    s += "const unsigned char kBlob[] =\n";
    size_t column = 0;
    s += "\"";
    for (const auto& block : pngs)
    {
        const auto* bytes = static_cast<const unsigned char*>(block.getData());
        for (size_t i = 0; i < block.getSize(); ++i)
        {
            s += "\\x";
            s += kHex[bytes[i] >> 4];
            s += kHex[bytes[i] & 15];
            if (++column == 32)
            {
                s += "\"\n\"";
                column = 0;
            }
        }
    }
    s += "\";\n\n";
    s += "const Entry kEntries[kSyloImageCount] = {\n";
    size_t offset = 0;
    for (size_t i = 0; i < pngs.size(); ++i)
    {
        s += "    {" + std::to_string(offset) + "u, " + std::to_string(pngs[i].getSize()) + "u}, // " +
             SyloImageCatalogue::Spec(static_cast<int32_t>(i)).mName + "\n";
        offset += pngs[i].getSize();
    }
    s += "};\n} // namespace SyloArtData\n} // namespace Sylo\n";
    return s;
}

// Every image on one sheet with its role and size; strips are laid out frame by frame and the
// key overlays at half size.
juce::Image MakeContactSheet(const std::vector<juce::Image>& images)
{
    constexpr int kSheetW = 1900;
    constexpr int kPad = 10;
    constexpr int kCaptionH = 15;
    struct Cell
    {
        int mX, mY, mW, mH, mCols;
        float mScale;
    };
    std::vector<Cell> cells(images.size());
    int x = kPad, y = kPad, rowH = 0;
    for (size_t i = 0; i < images.size(); ++i)
    {
        const SyloImageSpec& spec = SyloImageCatalogue::Spec(static_cast<int32_t>(i));
        const int frameH = spec.mHeight / spec.mFrames;
        const int cols = spec.mFrames > 1 ? juce::jmin(spec.mFrames, spec.mWidth > 40 ? 19 : 24) : 1;
        const int rows = (spec.mFrames + cols - 1) / cols;
        const float scale = spec.mWidth == 613 ? 0.34f : 1.0f;
        int w = static_cast<int>(static_cast<float>(spec.mWidth * cols + 2 * (cols - 1)) * scale);
        int h = static_cast<int>(static_cast<float>(frameH * rows + 2 * (rows - 1)) * scale);
        w = juce::jmax(w, 150);
        if (x + w > kSheetW - kPad)
        {
            x = kPad;
            y += rowH + kCaptionH + kPad;
            rowH = 0;
        }
        cells[i] = {x, y + kCaptionH, w, h, cols, scale};
        x += w + kPad;
        rowH = juce::jmax(rowH, h);
    }
    const int sheetH = y + rowH + kCaptionH + kPad;
    juce::Image sheet(juce::Image::RGB, kSheetW, sheetH, true, juce::SoftwareImageType());
    juce::Graphics g(sheet);
    g.fillAll(juce::Colour(0xff202020));
    for (size_t i = 0; i < images.size(); ++i)
    {
        const SyloImageSpec& spec = SyloImageCatalogue::Spec(static_cast<int32_t>(i));
        const Cell& c = cells[i];
        g.setColour(juce::Colour(0xffe0e0e0));
        g.setFont(SyloArt::LabelFont(11.0f, false));
        juce::String caption = juce::String(spec.mName) + "  " + juce::String(spec.mWidth) + "x" +
                               juce::String(spec.mHeight);
        if (spec.mFrames > 1)
            caption << " (" << spec.mFrames << " frames)";
        g.drawText(caption, c.mX, c.mY - kCaptionH, 600, kCaptionH - 2, juce::Justification::bottomLeft, false);
        const int frameH = spec.mHeight / spec.mFrames;
        for (int f = 0; f < spec.mFrames; ++f)
        {
            const int fx = c.mX + static_cast<int>(static_cast<float>((f % c.mCols) * (spec.mWidth + 2)) * c.mScale);
            const int fy = c.mY + static_cast<int>(static_cast<float>((f / c.mCols) * (frameH + 2)) * c.mScale);
            const int fw = static_cast<int>(static_cast<float>(spec.mWidth) * c.mScale);
            const int fh = static_cast<int>(static_cast<float>(frameH) * c.mScale);
            // A checkerboard under each frame shows its transparency.
            for (int cy = 0; cy < fh; cy += 6)
                for (int cx = 0; cx < fw; cx += 6)
                {
                    g.setColour(((cx + cy) / 6) % 2 ? juce::Colour(0xff505050) : juce::Colour(0xff6a6a6a));
                    g.fillRect(fx + cx, fy + cy, juce::jmin(6, fw - cx), juce::jmin(6, fh - cy));
                }
            g.drawImage(images[i], fx, fy, fw, fh, 0, f * frameH, spec.mWidth, frameH);
        }
    }
    return sheet;
}

bool WriteFileIfChanged(const juce::File& file, const void* data, size_t size)
{
    if (file.existsAsFile() && static_cast<size_t>(file.getSize()) == size)
    {
        juce::MemoryBlock old;
        if (file.loadFileAsData(old) && old.getSize() == size && std::memcmp(old.getData(), data, size) == 0)
            return true;
    }
    return file.replaceWithData(data, size);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: SyloArtTool <output folder>\n");
        return 2;
    }
    // Captions and labels are part of the artwork: without a font the art would be unreadable.
    if (!juce::Font::findAllTypefaceNames().contains("DejaVu Sans"))
    {
        std::fprintf(stderr, "SyloArtTool: the font \"DejaVu Sans\" is not installed (package fonts-dejavu-core)\n");
        return 1;
    }
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    const juce::File imageDir = out.getChildFile("images");
    if (!imageDir.createDirectory())
    {
        std::fprintf(stderr, "SyloArtTool: cannot create %s\n", imageDir.getFullPathName().toRawUTF8());
        return 1;
    }

    std::vector<juce::Image> images;
    std::vector<juce::MemoryBlock> pngs;
    for (int32_t i = 0; i < kSyloImageCount; ++i)
    {
        const SyloImageSpec& spec = SyloImageCatalogue::Spec(i);
        juce::Image image = Render(static_cast<SyloImageId>(i));
        if (!image.isValid() || image.getWidth() != spec.mWidth || image.getHeight() != spec.mHeight)
        {
            std::fprintf(stderr, "SyloArtTool: %s drawn at the wrong size\n", spec.mName);
            return 1;
        }
        juce::MemoryBlock png;
        if (!EncodePng(image, png))
        {
            std::fprintf(stderr, "SyloArtTool: cannot encode %s\n", spec.mName);
            return 1;
        }
        if (!WriteFileIfChanged(imageDir.getChildFile(juce::String(spec.mName) + ".png"), png.getData(), png.getSize()))
        {
            std::fprintf(stderr, "SyloArtTool: cannot write %s\n", spec.mName);
            return 1;
        }
        images.push_back(image);
        pngs.push_back(std::move(png));
    }

    const std::string source = MakeSource(pngs);
    if (!out.getChildFile("SyloArtData.cpp").replaceWithData(source.data(), source.size()))
    {
        std::fprintf(stderr, "SyloArtTool: cannot write SyloArtData.cpp\n");
        return 1;
    }
    juce::MemoryBlock sheet;
    if (!EncodePng(MakeContactSheet(images), sheet) ||
        !out.getChildFile("SyloArtContactSheet.png").replaceWithData(sheet.getData(), sheet.getSize()))
    {
        std::fprintf(stderr, "SyloArtTool: cannot write the contact sheet\n");
        return 1;
    }
    size_t total = 0;
    for (const auto& png : pngs)
        total += png.getSize();
    images.clear();
    juce::DeletedAtShutdown::deleteAll();
    std::printf("SyloArtTool: %d images, %zu bytes of PNG data\n", kSyloImageCount, total);
    return 0;
}
