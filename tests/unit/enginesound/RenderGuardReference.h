/*
 * Holds the stored results that the render guard test compares each render against. The test finds
 * an entry by its name, checks the channel length first, then each probe's bit pattern, then the
 * hash. New entries are pasted in from the lines the test prints.
 */
#pragma once
// Reference renders of the render guard (RenderGuardTest.cpp tells how to print new ones): per
// sound, the length of a channel, a hash of every sample and a few samples as bit patterns.
#include <cstddef>
#include <cstdint>

namespace Sylo::RenderGuard
{
// Sets the size of mProbes. Probe p is taken at (2p+1)/16 of a channel, with even probes on the
// left channel and odd ones on the right; for a length of 44288, probe 0 falls at sample 2768.
constexpr int kProbeCount = 8;

struct Reference
{
    const char* mName;
    // Frames per channel. A mismatch skips the probe and hash checks.
    size_t mLength;
    // FNV-1a over the left channel, then the right, four bytes per sample, low byte first.
    uint64_t mHash;
    uint32_t mProbes[kProbeCount];
};

// The lookup uses strcmp and returns the first match. A sound without an entry fails and prints
// its line.
inline constexpr Reference kReferences[] = {
    {"DefaultSound", 44288, 0xbcbbd85a764929f0ull, {0x3e1e84a8u, 0x3da3adc3u, 0xbe8e070au, 0xbda1c2aeu, 0x3e945712u, 0x3d7f8d9au, 0xbd52e746u, 0xbb007598u}},
    {"DefaultSound48k", 48128, 0x2e049c258edd03d9ull, {0x3d2bd4eeu, 0x3e405f4du, 0xbd9acc2bu, 0x3e7ebe50u, 0xbe84d7aeu, 0x3da6fe80u, 0x3d47d078u, 0xbadcc9b0u}},
    {"FilterAndEnvelopes", 44288, 0xbbf001dcb69b88beull, {0xbb951dffu, 0x3d0037f2u, 0xbd2f7b14u, 0xbc96abacu, 0x3d941d10u, 0xbcb6a4ceu, 0x3cd6a7ffu, 0xbad87bb5u}},
    {"Oscillators", 44288, 0x63e478dd9ad1b192ull, {0x3ccd4a88u, 0x3d054021u, 0xbdb15b4du, 0x3ef3b64fu, 0xbe5839b3u, 0x3c86030fu, 0xbca6d05au, 0xba5a34abu}},
    {"Modulation", 44288, 0x89f73f91a9270f2cull, {0xbe8b4a1bu, 0x3d7035e1u, 0x3e62ca9au, 0xbdef481du, 0xbd396a26u, 0x3aed26e0u, 0xb96780c1u, 0xb9566256u}},
    {"Effects", 44288, 0x4d81f5ba1deeb631ull, {0xbca86538u, 0x3a6d6a92u, 0xbc71527cu, 0xbd0208ebu, 0xbd6b5f2eu, 0x3d3f8227u, 0xbd314200u, 0xbc25da5bu}},
    {"ArpeggiatorSynced", 44288, 0xe2102191166f8ba2ull, {0xbe659046u, 0xbe86f0e8u, 0x3d702c09u, 0x3dfbb379u, 0xbe145368u, 0x3d234d05u, 0xbd0f2bacu, 0xbd834a12u}},
    {"MonoGlide", 51456, 0xfc1f29f226e4aca5ull, {0x3e6034ceu, 0x3be119d4u, 0xbbe5ca51u, 0x3e430cb5u, 0xbe18e037u, 0x39fae5ecu, 0x3a859640u, 0xbb8e95feu}},
    {"VoiceProgrammerAndKbdFollow", 44288, 0xb8c7650e8ab11ac1ull, {0x3c1e00e8u, 0x3e4b297eu, 0x3d2689bdu, 0x3d83c330u, 0xbbc295e7u, 0x3b602e56u, 0x3b6b77e5u, 0xba185b61u}},
};
} // namespace Sylo::RenderGuard
