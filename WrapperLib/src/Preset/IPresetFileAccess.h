#pragma once
// A private interface of the edit controller through which a host of our own (the command-line
// test host) saves the current sound as a preset file and loads one, through the controller's
// preset manager as the editor does. The processor hands a query for it on to its connected
// controller, so a host that only holds the processor reaches it too.
#include "pluginterfaces/base/funknown.h"

#include <cstring>

namespace Sylo
{
class IPresetFileAccess : public Steinberg::FUnknown
{
public:
    // Paths in UTF-8. Both start a preset job and return at once.
    virtual Steinberg::tresult PLUGIN_API SavePresetToFile(const char* path) = 0;
    virtual Steinberg::tresult PLUGIN_API LoadPresetFromFile(const char* path) = 0;
    // kResultTrue once no preset job runs, waits for the processor or is queued; kResultFalse after
    // timeoutMs.
    virtual Steinberg::tresult PLUGIN_API WaitForPresetJobs(Steinberg::int32 timeoutMs) = 0;
    // kResultTrue once the library's list is current (no rescan pending, the first listing of a
    // new instance among them); kResultFalse after timeoutMs. What the listing says of files it
    // leaves out is said by then, so it is not taken for the words of a later operation.
    virtual Steinberg::tresult PLUGIN_API WaitForLibraryList(Steinberg::int32 timeoutMs) = 0;
    // The last error text the preset manager showed (UTF-8, zero-terminated, cut to size); the
    // number of errors shown so far.
    virtual Steinberg::int32 PLUGIN_API GetLastPresetError(char* buffer, Steinberg::int32 size) = 0;
    // The library as the list cache sees it, one line per bank ("bank<TAB>name<TAB>F|U") and per
    // preset ("preset<TAB>bank<TAB>name<TAB>type"); returns the bytes the whole text needs.
    virtual Steinberg::int32 PLUGIN_API ListLibrary(char* buffer, Steinberg::int32 size) = 0;
    // Exports the user presets that match the filters (empty: no filter) into an archive file.
    virtual Steinberg::tresult PLUGIN_API ExportPresetArchive(const char* bank, const char* type, const char* name,
                                                              const char* archive) = 0;
    // Imports an archive; answer: what to do with an existing preset (0 overwrite, 1 overwrite all,
    // 2 keep local, 3 keep all). Returns once the import has ended and the library is listed again:
    // kResultOk when it wrote at least one preset, kResultFalse when it did not start (the reason
    // is shown), wrote nothing, or stalled (no entry taken in hand for a whole list wait; it goes
    // on). Called on the toolkit's own thread, which never waits for it, it returns once the
    // import has started (kResultOk).
    virtual Steinberg::tresult PLUGIN_API ImportPresetArchive(const char* archive, Steinberg::int32 answer) = 0;

    static constexpr char kIid[16] = {'S', 'y', 'l', 'o', 'P', 'r', 'e', 's', 'e', 't', 'F', 'i', 'l', 'e', 's', '1'};
    static bool IsIid(const Steinberg::TUID iid) { return std::memcmp(iid, kIid, 16) == 0; }
};
} // namespace Sylo
