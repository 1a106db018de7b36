#pragma once
// The modules of one level of a program's graph, as instantiated: a voice's module table (its
// voice modules by render position) or the program module table (its program modules by render
// position from the first program position), with the connection-source table that gives each
// connection its source buffer. Builds them, connects their output buffers, feeds their inputs,
// releases them, and moves them when a live connection change rebuilds the graph.
#include "AudioFramework/LumoV2/src/Common/Connections/ConnectionManager.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleDispatch.h"

#include <cstdint>

namespace Sylo
{
struct ProgramParameterBlock;

struct ModuleSetRef
{
    void** mModules = nullptr;            // by position from the level's first position
    int mCapacity = 0;
    SignalBuffer** mSources = nullptr;    // one per connection (MAX_CONNECTIONS_PER_VOICE)
    ModuleLevel mLevel = ModuleLevel::kVoice;
    int mInstance = 0;                    // voice index for voice modules
};

// Modules of a level that do not live in the pools (indexed by module slot; nullptr = none).
using EmbeddedModules = void* const*;

// Takes the level's modules into the table in render order: pooled kinds from their pools,
// others from the embedded modules; initialises each from its record in the live block and sets
// its outputs up. Returns -1 when a module could not be had (the modules taken stay in the table).
int TakeModules(ModuleContext& context, const ConnectionManager& graph, ModuleSetRef& set, ProgramParameterBlock& liveBlock,
                EmbeddedModules embedded);

// For each connection whose source module belongs to the set's level, gives the source port a
// buffer (a new pool buffer the first time, one more user after) and records it as the
// connection's source. Connections from other levels take otherLevelSources' entry when given.
// Failures raise (77, 12) missing module, (77, 80) no audio buffer, (77, 81) no control buffer
// and return -1.
int ConnectBuffers(ModuleContext& context, const ConnectionManager& graph, ModuleSetRef& set,
                   SignalBuffer* const* otherLevelSources);

// Releases every module of the table (its output buffers go back to the pool, pooled modules to
// their pools) and clears the table and the sources of the set's level.
void ReleaseModules(ModuleContext& context, const ConnectionManager& graph, ModuleSetRef& set, EmbeddedModules embedded);

// Module of a slot in the set, or nullptr.
void* ModuleOfSlot(const ConnectionManager& graph, const ModuleSetRef& set, int slot);

// The inputs of a module: per input its summed modulation (lane 0), its number of connections
// and, for an audio-rate source, the first such source's block and its amount as a gain (1.0 for
// 16256).
void PrepareInputs(const ConnectionManager& graph, int slot, SignalBuffer* const* sources,
                   const ModulationContext& modulation, ModuleInputs& inputs);

// A live connection change: the graph before the change (positions by slot, first positions of
// each level) so that tables can be moved to the new positions.
struct GraphSnapshot
{
    uint8_t mPosition[kModuleSlotCount];
    int mFirstPosition[3];
    void Take(const ConnectionManager& graph);
};

// Moves a set's modules from the old positions to the new ones; modules whose slot left the graph
// are released (returned through ReleaseModule and their pool); modules whose slot joined are
// taken, initialised and set up. Returns -1 when a new module could not be had.
int MoveModules(ModuleContext& context, const GraphSnapshot& before, const ConnectionManager& graph, ModuleSetRef& set,
                ProgramParameterBlock& liveBlock, EmbeddedModules embedded);

// The source of connection `index` after it was inserted: the source port's buffer gains one more
// user, or a new buffer is taken when the port has none. -1 when the module or a buffer is missing.
int AttachConnectionSource(ModuleContext& context, const ConnectionManager& graph, ModuleSetRef& set, int index);
// The source buffer of a connection that was removed loses a user; with its last user it goes back
// to the pool and the port returns to its empty or zero state.
void DetachConnectionSource(ModuleContext& context, ModuleSetRef& set, const Connection& removed, SignalBuffer* source,
                            void* sourceModule);
} // namespace Sylo
