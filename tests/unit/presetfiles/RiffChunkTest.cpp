/*
 * Checks that PresetRiffChunk trees save to a fixed RIFF byte layout and load back unchanged, and
 * that empty, damaged, truncated, deeply nested, oversized and fuzzed input fails with an
 * ECantLoadInvalidData code instead of crashing. Helpers build a sample tree from deterministic
 * payloads, save it into a growable MemoryStream, wrap the bytes again for reading, and patch
 * little-endian int32 size fields at known offsets. The fixture acquires the gzip stream factory
 * before each test and releases it afterwards. Offsets come from the sample layout: a 12-byte RIFF
 * header, "PRUI" at 12 with its 2,372 bytes, and the list header at 2392.
 */
#include "JuceMelvoraLib/src/protection/ZlibChunkStreams.h"
#include "WrapperLib/src/Preset/FileExceptions.h"
#include "WrapperLib/src/Preset/PresetRiffChunk.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/presetfiles/TempDataHome.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace Sylo
{
namespace
{
using Bytes = std::vector<uint8_t>;

// Returns a new[] buffer that the caller must hand to an owner; the trees here set
// SetOwnsContent(true). Byte i is seed + (i * 13) % 251, cut to 8 bits, so seed 2 gives 2, 15, 28.
// The Python check recomputes this formula.
uint8_t* Payload(size_t size, uint8_t seed)
{
    auto* data = new uint8_t[size];
    for (size_t i = 0; i < size; ++i)
        data[i] = uint8_t(seed + (i * 13) % 251);
    return data;
}

// A tree shaped like a preset file: root "VTQM", a 2,372-byte "PRUI", then a compressed list
// holding "VSTP" (1,164) and "PROC" (3,292).
std::unique_ptr<PresetRiffChunk> MakePresetTree(const char* listType = "ZIYP")
{
    auto root = std::make_unique<PresetRiffChunk>();
    root->SetListKind(true, false);
    root->SetId("VTQM");
    root->SetOwnsContent(true);
    root->AddDataChunk("PRUI", Payload(2372, 1), 2372);
    // The compressed list is appended under the root, and its id is then replaced by listType.
    PresetRiffChunk* list = PresetRiffChunk::AddCompressedList(root.get());
    list->SetId(listType);
    list->AddDataChunk("VSTP", Payload(1164, 2), 1164);
    list->AddDataChunk("PROC", Payload(3292, 3), 3292);
    return root;
}

Bytes Save(RiffChunk& tree)
{
    // A MemoryStream made without a buffer grows as Save writes, so getSize afterwards is the full
    // file length.
    Steinberg::MemoryStream stream;
    tree.Save(&stream);
    const auto* data = reinterpret_cast<const uint8_t*>(stream.getData());
    return Bytes(data, data + stream.getSize());
}

class ReadStream : public Steinberg::MemoryStream
{
public:
    // The const_cast only satisfies the constructor signature; the vector must stay alive and
    // unchanged while the stream is read.
    explicit ReadStream(const Bytes& bytes) : MemoryStream(const_cast<uint8_t*>(bytes.data()), Steinberg::TSize(bytes.size())) {}
};

// The code of the load, or -1 when it loaded.
int LoadCode(const Bytes& bytes, int32_t depth = -1)
{
    ReadStream stream(bytes);
    PresetRiffChunk tree;
    try
    {
        // Depth -1 is the full load. Any exception other than ECantLoadInvalidData escapes and
        // fails the calling test.
        tree.LoadTopLevel(&stream, depth);
        return -1;
    }
    catch (const ECantLoadInvalidData& e)
    {
        return e.GetCode();
    }
}

void PutInt32(Bytes& bytes, size_t at, int32_t value)
{
    // Writes little-endian: 4476 (0x117C) becomes 7C 11 00 00, and -1 becomes FF FF FF FF.
    const uint32_t u = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(u >> (8 * i));
}

// Each word contributes exactly its first four characters and no terminator.
Bytes Raw(std::initializer_list<const char*> words)
{
    Bytes out;
    for (const char* w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(w[i]));
    return out;
}

Bytes Int32(int32_t value)
{
    Bytes b(4);
    PutInt32(b, 0, value);
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

bool SameTree(const RiffChunk& a, const RiffChunk& b)
{
    // Compares id, list flag, top-level flag and child count at every level. Leaf data is compared
    // by size and bytes, and an empty list matches any empty list with the same flags.
    if (std::memcmp(a.GetId(), b.GetId(), 4) != 0 || a.IsList() != b.IsList()
        || a.IsTopLevelChunk() != b.IsTopLevelChunk() || a.GetSubChunks().size() != b.GetSubChunks().size())
        return false;
    if (a.GetSubChunks().empty() && !a.IsList())
        return a.GetDataSize() == b.GetDataSize() && std::memcmp(a.GetData(), b.GetData(), size_t(a.GetDataSize())) == 0;
    for (size_t i = 0; i < a.GetSubChunks().size(); ++i)
        if (!SameTree(*a.GetSubChunks()[i], *b.GetSubChunks()[i]))
            return false;
    return true;
}

class RiffChunkTest : public ::testing::Test
{
protected:
    void SetUp() override { SyloGzipStreamFactory::Acquire(); }
    void TearDown() override { SyloGzipStreamFactory::Release(); }
};
} // namespace

TEST_F(RiffChunkTest, PresetTreeRoundTripsToIdenticalBytes)
{
    auto tree = MakePresetTree();
    // The body is 4 (form type) + 8 + 2372 + 8 (list header) + 4476 = 6868, plus the 8-byte RIFF
    // header.
    EXPECT_EQ(tree->GetSize(), 6868 + 8);
    const Bytes bytes = Save(*tree);
    EXPECT_EQ(Save(*tree), bytes); // the same tree saved twice
    // Header, "PRUI" at 12, the list at 2392 with its uncompressed size, zlib from 2404.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), Raw({"RIFF"}));
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 12), Cat({Int32(6868), Raw({"VTQM"})}));
    EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 20), Cat({Raw({"PRUI"}), Int32(2372)}));
    // 4476 = 4 (list type) + (8 + 1164) + (8 + 3292), the uncompressed size of the list's
    // contents.
    EXPECT_EQ(Bytes(bytes.begin() + 2392, bytes.begin() + 2404), Cat({Raw({"LIST"}), Int32(4476), Raw({"ZIYP"})}));
    // 0x78 0x9C is the usual zlib header for default compression.
    EXPECT_EQ(bytes[2404], 0x78);
    EXPECT_EQ(bytes[2405], 0x9C);

    ReadStream stream(bytes);
    PresetRiffChunk loaded;
    loaded.LoadTopLevel(&stream, -1);
    EXPECT_TRUE(SameTree(*tree, loaded));
    // Saving the reloaded tree must reproduce the same bytes, so compression gives the same output
    // for the same input.
    EXPECT_EQ(Save(loaded), bytes);
    ASSERT_NE(loaded.GetDataList(), nullptr);
    EXPECT_TRUE(loaded.GetDataList()->HasId("ZIYP"));
    EXPECT_NE(loaded.GetDataList()->FindSubChunk<PresetRiffChunk>("PROC"), nullptr);
}

TEST_F(RiffChunkTest, CompressedPayloadIsPlainZlibThatPythonReads)
{
    // The test is skipped rather than failed when python3 or its zlib module cannot be run.
    if (std::system("python3 -c 'import zlib' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 not available";
    TestSupport::TempDataHome home;
    auto tree = MakePresetTree();
    const Bytes bytes = Save(*tree);
    const std::string file = home.Path("preset.qrmp");
    TestSupport::WriteFileBytes(file, bytes);
    // Offset 1172 is 8 + 1164, where the "PROC" header follows "VSTP". The last line recomputes
    // Payload with seed 2, and %256 mirrors the uint8_t wrap.
    const std::string script =
        "import zlib,struct,sys\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "u=zlib.decompress(d[2404:])\n"
        "assert len(u)==8+1164+8+3292, len(u)\n"
        "assert u[0:4]==b'VSTP' and struct.unpack('<i',u[4:8])[0]==1164\n"
        "assert u[1172:1176]==b'PROC' and struct.unpack('<i',u[1176:1180])[0]==3292\n"
        "assert all(u[8+i]==(2+(i*13)%251)%256 for i in range(1164))\n";
    TestSupport::WriteFileBytes(home.Path("check.py"), Bytes(script.begin(), script.end()));
    const std::string command = "python3 '" + home.Path("check.py") + "' '" + file + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(RiffChunkTest, EveryCompressedTypeReadsAndPlainIsPreferred)
{
    for (const char* type : {"ZIYP", "CRYP", "ZIPP"})
    {
        SCOPED_TRACE(type);
        auto tree = MakePresetTree(type);
        const Bytes bytes = Save(*tree);
        ReadStream stream(bytes);
        PresetRiffChunk loaded;
        loaded.LoadTopLevel(&stream, -1);
        EXPECT_TRUE(SameTree(*tree, loaded));
        ASSERT_NE(loaded.GetDataList(), nullptr);
        EXPECT_TRUE(loaded.GetDataList()->HasId(type));
    }
    // A "PLAI" list before the compressed one is the data list.
    auto tree = std::make_unique<PresetRiffChunk>();
    tree->SetListKind(true, false);
    tree->SetId("VTQM");
    tree->SetOwnsContent(true);
    auto* plain = new PresetRiffChunk();
    // The flag pair is the reverse of the root's.
    plain->SetListKind(false, true);
    plain->SetId("PLAI");
    plain->SetOwnsContent(true);
    plain->AddDataChunk("VSTP", Payload(8, 1), 8);
    tree->AddSubChunk(plain);
    // The compressed list keeps the id that AddCompressedList gives it and follows "PLAI" in the
    // root.
    PresetRiffChunk::AddCompressedList(tree.get())->AddDataChunk("VSTP", Payload(8, 2), 8);
    const Bytes bytes = Save(*tree);
    ReadStream stream(bytes);
    PresetRiffChunk loaded;
    loaded.LoadTopLevel(&stream, -1);
    ASSERT_NE(loaded.GetDataList(), nullptr);
    EXPECT_TRUE(loaded.GetDataList()->HasId("PLAI"));
}

TEST_F(RiffChunkTest, DepthOneReadsTheRootsChildrenAsLeaves)
{
    const Bytes bytes = Save(*MakePresetTree());
    ReadStream stream(bytes);
    PresetRiffChunk loaded;
    loaded.LoadTopLevel(&stream, 1);
    ASSERT_EQ(loaded.GetSubChunks().size(), 2u);
    EXPECT_EQ(loaded.GetSubChunks()[0]->GetDataSize(), 2372);
    // At depth 1 the list is read as a leaf, so its payload is the raw zlib bytes that follow
    // offset 2404.
    const RiffChunk* list = loaded.GetSubChunks()[1];
    EXPECT_TRUE(list->GetSubChunks().empty());
    // The compressed bytes are shorter than the declared size, which is not an error.
    EXPECT_EQ(list->GetDataSize(), int32_t(bytes.size() - 2404));
}

// Codes of hostile and damaged trees.
TEST_F(RiffChunkTest, DamagedTreesRaiseTheirCodes)
{
    const Bytes valid = Save(*MakePresetTree());
    struct Case
    {
        const char* what;
        Bytes bytes;
        int code;
    };
    const Bytes prui = Cat({Raw({"PRUI"}), Int32(4), Bytes{1, 2, 3, 4}});
    // As these cases show, code 2 means the stream ended early, 4 a form type other than "VTQM", 5
    // a size of zero, a negative size, or a size too small for a list's type, and 6 a payload
    // shorter than its size. In "children underrun by 3", 19 = 4 + 12 + 3 leaves three bytes after
    // "PRUI", too few for another 8-byte header.
    const std::vector<Case> cases = {
        {"empty stream", {}, 2},
        {"first chunk not RIFF", Cat({Raw({"LIST"}), Int32(16), Raw({"VTQM"}), prui}), 2},
        {"wrong form type", Cat({Raw({"RIFF"}), Int32(16), Raw({"WAVE"}), prui}), 4},
        {"root size 0", Cat({Raw({"RIFF"}), Int32(0), Raw({"VTQM"})}), 5},
        {"root size 3", Cat({Raw({"RIFF"}), Int32(3), Raw({"VTQM"})}), 5},
        {"root size -1", Cat({Raw({"RIFF"}), Int32(-1), Raw({"VTQM"})}), 5},
        {"child size 0", Cat({Raw({"RIFF"}), Int32(12), Raw({"VTQM", "PRUI"}), Int32(0)}), 5},
        {"child size -1", Cat({Raw({"RIFF"}), Int32(16), Raw({"VTQM", "PRUI"}), Int32(-1), Bytes(4)}), 5},
        {"child larger than its parent", Cat({Raw({"RIFF"}), Int32(16), Raw({"VTQM", "PRUI"}), Int32(0x7FFFFFFF), Bytes(4)}), 2},
        {"children underrun by 3", Cat({Raw({"RIFF"}), Int32(19), Raw({"VTQM"}), prui, Bytes(3)}), 2},
        {"children overrun by 2", Cat({Raw({"RIFF"}), Int32(14), Raw({"VTQM"}), prui}), 2},
        {"short payload", Cat({Raw({"RIFF"}), Int32(16), Raw({"VTQM", "PRUI"}), Int32(4), Bytes{1, 2}}), 6},
        {"list of size 3 inside", Cat({Raw({"RIFF"}), Int32(16), Raw({"VTQM", "LIST"}), Int32(3), Raw({"PLAI"})}), 5},
        {"garbage zlib", Cat({Raw({"RIFF"}), Int32(24), Raw({"VTQM", "LIST"}), Int32(12), Raw({"ZIYP"}), Bytes(40, 0xA5)}), 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadCode(c.bytes), c.code);
    }
    // A compressed list that declares 8 bytes more than its children fill: the next child's
    // header cannot be read from the ended stream.
    Bytes longer = valid;
    // The root and the list grow by the same 8 bytes, so only the list's declared end is wrong.
    PutInt32(longer, 4, 6868 + 8);
    PutInt32(longer, 2396, 4476 + 8);
    EXPECT_EQ(LoadCode(longer), 2);
    // One that declares less than its children: the last child does not fit.
    Bytes shorter = valid;
    PutInt32(shorter, 4, 6868 - 8);
    PutInt32(shorter, 2396, 4476 - 8);
    EXPECT_EQ(LoadCode(shorter), 6);
    // No stream at all.
    PresetRiffChunk tree;
    try
    {
        // A null stream is refused with code 1 before any read.
        tree.LoadTopLevel(nullptr, -1);
        FAIL();
    }
    catch (const ECantLoadInvalidData& e)
    {
        EXPECT_EQ(e.GetCode(), 1);
        EXPECT_STREQ(e.what(), "Error: invalid data");
    }
}

TEST_F(RiffChunkTest, PatchedSizesAndTruncationsNeverLoadAndNeverCrash)
{
    const Bytes valid = Save(*MakePresetTree());
    ASSERT_EQ(LoadCode(valid), -1);
    // Every size field of the uncompressed part: the root, "PRUI" and the list.
    struct Field
    {
        const char* what;
        size_t at;
    };
    struct Patch
    {
        int32_t value;
        int expected[3]; // for root, PRUI, list
    };
    // Size fields lie 4 bytes after each id: 0 + 4, 12 + 4 and 2392 + 4.
    const Field fields[] = {{"root", 4}, {"PRUI", 16}, {"LIST", 2396}};
    // Zero, 3 and -1 are rejected as bad sizes in every field. A value of 1 is also rejected for
    // the root and the list, which need room for their 4-byte type.
    const Patch patches[] = {
        {0, {5, 5, 5}},
        {1, {5, 2, 5}},  // PRUI: the next header comes out of PRUI's own bytes
        {3, {5, 5, 5}},
        {-1, {5, 5, 5}},
        {0x7FFFFFFF, {2, 2, 2}}, // root: room left after the compressed list
    };
    for (const Patch& p : patches)
        for (int f = 0; f < 3; ++f)
        {
            SCOPED_TRACE(std::string(fields[f].what) + " = " + std::to_string(p.value));
            Bytes bytes = valid;
            PutInt32(bytes, fields[f].at, p.value);
            EXPECT_EQ(LoadCode(bytes), p.expected[f]);
        }
    // Every truncation fails with a code of a short read or a short payload.
    for (size_t length = 0; length < valid.size(); ++length)
    {
        const int code = LoadCode(Bytes(valid.begin(), valid.begin() + length));
        ASSERT_TRUE(code == 2 || code == 6) << "length " << length << " code " << code;
    }
}

TEST_F(RiffChunkTest, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    // Builds 100,000 nested "PLAI" lists. Level i declares 4 + 12 * (levels left below it), so the
    // innermost list declares 4 and is empty. The test expects code 2 for this input.
    constexpr int kLevels = 100000;
    Bytes bytes;
    bytes.reserve(size_t(kLevels) * 12 + 12);
    for (int i = 0; i < kLevels; ++i)
    {
        const int32_t size = 4 + 12 * (kLevels - 1 - i);
        bytes.insert(bytes.end(), {'L', 'I', 'S', 'T'});
        const Bytes s = Int32(size);
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.insert(bytes.end(), {'P', 'L', 'A', 'I'});
    }
    // Rewriting the first id and the type at offset 8 turns the outermost list into the "VTQM"
    // root.
    std::memcpy(bytes.data(), "RIFF", 4);
    std::memcpy(bytes.data() + 8, "VTQM", 4);
    EXPECT_EQ(LoadCode(bytes), 2);

    // The product's nesting (root, list, data) and a few levels more still load.
    Bytes shallow;
    const int levels = RiffChunk::kMaxListDepth;
    for (int i = 0; i < levels; ++i)
    {
        // Each level adds 12 for the 12-byte "DATA" chunk at the bottom. With levels = 3, the
        // sizes are 40, 28 and 16, and 16 = 4 (type) + 8 + 4.
        const int32_t size = 4 + 12 * (levels - 1 - i) + 12;
        shallow.insert(shallow.end(), {'L', 'I', 'S', 'T'});
        const Bytes s = Int32(size);
        shallow.insert(shallow.end(), s.begin(), s.end());
        shallow.insert(shallow.end(), {'P', 'L', 'A', 'I'});
    }
    shallow.insert(shallow.end(), {'D', 'A', 'T', 'A', 4, 0, 0, 0, 1, 2, 3, 4});
    std::memcpy(shallow.data(), "RIFF", 4);
    std::memcpy(shallow.data() + 8, "VTQM", 4);
    EXPECT_EQ(LoadCode(shallow), -1);
}

TEST_F(RiffChunkTest, DecompressionBombIsRefusedByTheLoadBudget)
{
    // A compressed list that declares 2 GB of 1 MB children: refused long before the memory goes.
    Steinberg::MemoryStream stream;
    // The root and the list declare nearly 2 GB, while only 20 children of 1 MB each are
    // compressed below.
    const Bytes head = Cat({Raw({"RIFF"}), Int32(0x7FFFFFF0), Raw({"VTQM", "LIST"}), Int32(0x7FFFFFE0), Raw({"ZIYP"})});
    stream.write(const_cast<uint8_t*>(head.data()), int32_t(head.size()), nullptr);
    {
        // The factory is scoped so that the output stream is released before the bytes are read
        // back.
        SyloGzipStreamFactory factory;
        Steinberg::IBStream* out = factory.CreateOutputStream(&stream);
        const Bytes zeros(1 << 20, 0);
        for (int i = 0; i < 20; ++i)
        {
            // Each child declares exactly the 1 MB of zeros written after its header.
            const Bytes child = Cat({Raw({"DATA"}), Int32(1 << 20)});
            out->write(const_cast<uint8_t*>(child.data()), 8, nullptr);
            out->write(const_cast<uint8_t*>(zeros.data()), int32_t(zeros.size()), nullptr);
        }
        factory.ReleaseOutputStream(out);
    }
    const auto* data = reinterpret_cast<const uint8_t*>(stream.getData());
    // The expected code is 5, the same code as a bad size.
    EXPECT_EQ(LoadCode(Bytes(data, data + stream.getSize())), 5);
}

namespace
{
// A stream that accepts a number of bytes and then refuses every write.
class FailingStream : public Steinberg::MemoryStream
{
public:
    // Room counts the bytes still accepted. Past it, every write stores nothing and reports
    // kResultFalse.
    explicit FailingStream(int64_t room) : mRoom(room) {}
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 n, Steinberg::int32* written) SMTG_OVERRIDE
    {
        // With room 10 and n = 12, take is 10, room becomes 0, and the call returns kResultFalse.
        // With n = 4 it would return kResultOk.
        const Steinberg::int32 take = Steinberg::int32(std::max<int64_t>(0, std::min<int64_t>(n, mRoom)));
        mRoom -= take;
        MemoryStream::write(buffer, take, written);
        return take == n ? Steinberg::kResultOk : Steinberg::kResultFalse;
    }

private:
    int64_t mRoom;
};
} // namespace

TEST_F(RiffChunkTest, ShortWritesRaiseCantSaveDataAnywhereInTheTree)
{
    auto tree = MakePresetTree();
    const size_t full = Save(*tree).size();
    // The rooms fall in the RIFF header, just before the list header at 2392, inside that header,
    // inside the zlib data, and one byte short of the end. Each must raise ECantSaveData with code
    // 1.
    for (int64_t room : {int64_t(0), int64_t(2), int64_t(10), int64_t(2391), int64_t(2400), int64_t(2406),
                         int64_t(full - 1)})
    {
        SCOPED_TRACE(room);
        FailingStream stream(room);
        try
        {
            tree->Save(&stream);
            FAIL() << "saved";
        }
        catch (const ECantSaveData& e)
        {
            EXPECT_EQ(e.GetCode(), 1);
        }
    }
    // Exactly the full size must succeed, which shows that no write beyond the file's length is
    // attempted.
    FailingStream enough{int64_t(full)};
    EXPECT_NO_THROW(tree->Save(&enough));
}

// Random mutations of a valid file: every load either succeeds or raises ECantLoadInvalidData.
// SYLO_FUZZ_SECONDS runs it longer by hand.
TEST_F(RiffChunkTest, FuzzedTreesLoadOrFailCleanly)
{
    const char* env = std::getenv("SYLO_FUZZ_SECONDS");
    // The default is two seconds; a number in the variable extends the run.
    const double seconds = env != nullptr ? std::atof(env) : 2.0;
    // The fixed seed makes mutations repeat between runs, though how many runs fit depends on
    // machine speed.
    std::mt19937 random(1234);
    const Bytes valid = Save(*MakePresetTree());
    // A small plain tree as a second seed, so that mutations reach deeper list code too.
    const Bytes plain = Cat({Raw({"RIFF"}), Int32(40), Raw({"VTQM", "LIST"}), Int32(28), Raw({"PLAI", "LIST"}),
                             Int32(16), Raw({"PLAI", "ABCD"}), Int32(3), Bytes{1, 2, 3, 0}});
    ASSERT_EQ(LoadCode(plain), -1);
    const auto start = std::chrono::steady_clock::now();
    int runs = 0;
    int loaded = 0;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds)
    {
        // The file and the plain tree are used as seeds in turn.
        Bytes bytes = (runs % 2 == 0) ? valid : plain;
        // There are one to four mutations: a random byte, one flipped bit, a truncation at the
        // chosen offset, or a random int32 shifted right by 0–30 bits so that small sizes are
        // common.
        const int mutations = 1 + int(random() % 4);
        for (int m = 0; m < mutations; ++m)
        {
            const size_t at = random() % bytes.size();
            switch (random() % 4)
            {
            case 0: bytes[at] = uint8_t(random()); break;
            case 1: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
            case 2: bytes.resize(at); break;
            default:
                if (at + 4 <= bytes.size())
                    PutInt32(bytes, at, int32_t(random()) >> (random() % 31));
                break;
            }
            // Stops when a truncation leaves no bytes, since the next modulo by bytes.size() would
            // divide by zero.
            if (bytes.empty())
                break;
        }
        try
        {
            ReadStream stream(bytes);
            PresetRiffChunk tree;
            tree.LoadTopLevel(&stream, -1);
            ++loaded;
        }
        catch (const ECantLoadInvalidData&)
        {
        }
        ++runs;
    }
    // Requires more than 100 runs, so a run that is too short still fails.
    EXPECT_GT(runs, 100);
    // Runs and successful loads go into the test report as properties.
    RecordProperty("runs", runs);
    RecordProperty("loaded", loaded);
}
} // namespace Sylo
