#include "src/StaticLib/View/SyloViewCoords.h"

#include "SharedSources/SyloAssert.h"

namespace Sylo
{
SyloViewCoords::SyloViewCoords()
{
    for (auto& slot : mSlots)
        slot = -1;
    auto set4 = [this](int32_t first, int32_t a, int32_t b, int32_t c, int32_t d) {
        mSlots[first] = a;
        mSlots[first + 1] = b;
        mSlots[first + 2] = c;
        mSlots[first + 3] = d;
    };
    // Values given directly.
    mSlots[9] = 10;                            // viewport scroll-bar thickness
    set4(10, 877, 251, 16, 5);                 // top panel w, h, x, y
    mSlots[14] = 909;                          // main panel w, h, x
    mSlots[15] = 652;
    mSlots[16] = 0;
    mSlots[17] = 251;                          // main panel y, top panel open
    mSlots[18] = 0;                            // main panel y, top panel closed
    set4(19, 179, 372, 20, 37);                // slow oscillators (w, h, x, y)
    set4(23, 431, 372, 199, 37);               // voice section
    set4(27, 130, 372, 630, 37);               // effect strip
    set4(31, 257, 286, 24, 435);               // keyboard modifiers
    set4(35, 694, 160, 281, 478);              // on-screen keyboard
    set4(39, 472, 215, 23, 24);                // modulation editors (in the top panel)
    set4(43, 373, 215, 495, 24);               // effect edit pages (in the top panel)
    set4(47, 15, 20, 192, 246);                // oscillators (x, y, w, h)
    set4(51, 227, 20, 190, 246);               // filter
    set4(55, 28, 273, 377, 76);                // envelopes and LFO 1
    set4(59, 148, 98, 18, 20);                 // sub-oscillator (w, h, x, y)
    set4(63, 148, 142, 18, 123);               // LFO 2
    set4(67, 205, 125, 0, 203);                // read by nobody
    set4(71, 0, 0, 373, 126);                  // delay page (x, y, w, h)
    set4(75, 0, 0, 373, 126);                  // chorus page
    set4(79, 0, 0, 373, 126);                  // overdrive page
    set4(83, 28, 9, 220, 87);                  // arpeggiator
    set4(87, 15, 102, 110, 77);                // master tune
    set4(91, 133, 102, 110, 77);               // portamento
    set4(95, 0, 0, 0, 0);                      // tuning / sound-design placeholder (h below)
    set4(99, 0, 0, 0, 0);                      // tuning placeholder (h below)
    set4(103, 0, 0, 0, 0);                     // sound-design placeholder
    set4(107, 760, 37, 114, 0);                // master controls (h below)
    set4(111, 25, 20, 80, 200);                // master volume
    set4(115, 25, 130, 80, 0);                 // read by nobody (h below)
    set4(119, 0, 44, 0, 0);                    // toolbar (w below, h, x, y)

    // Values computed from others.
    mSlots[120] = 44;
    mSlots[6] = mSlots[97] + mSlots[14];                    // root width 909
    mSlots[4] = mSlots[97] + mSlots[14] + mSlots[9];        // viewport width 919
    mSlots[0] = mSlots[4];                                   // editor width 919
    mSlots[5] = mSlots[15];                                  // viewport height 652
    mSlots[1] = mSlots[5] + mSlots[120];                     // editor height 696
    mSlots[2] = 0;
    mSlots[3] = 35;
    mSlots[7] = mSlots[15] + mSlots[11];                     // root height, open: 903
    mSlots[8] = mSlots[15];                                  // root height, closed: 652
    mSlots[98] = mSlots[15] + mSlots[120];                   // 696
    mSlots[102] = mSlots[15] + mSlots[120] - mSlots[106];    // 696
    mSlots[110] = mSlots[24];                                // 372
    mSlots[118] = mSlots[114];                               // 200
    mSlots[119] = mSlots[4];                                 // toolbar width 919
}

int32_t SyloViewCoords::Get(int32_t index)
{
    static const SyloViewCoords sTable; // never destroyed before the process ends
    if (!SYLO_ASSERT(index >= 0 && index < kSlotCount))
        return -1;
    const int32_t value = sTable.mSlots[index];
    SYLO_ASSERT(value >= 0);
    return value;
}
} // namespace Sylo
