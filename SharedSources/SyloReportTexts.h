#pragma once
// The texts that the engine's parameter mappers and the processor report or throw: the refusals
// of the mappers (std::out_of_range and std::runtime_error texts, which reach a report through the
// processor's guard) and the processor's own reports. They live here, in one place, so that the
// code that emits a text and the tests that look for it use the same constant.
//
// Some texts are in French: they are what the instrument has always reported, and tools and
// people that read the reports may search for them.

namespace Sylo::ReportTexts
{
// --- Module parameter mappers: a module parameter id that the module's mapper refuses ---------------
inline constexpr char kOscillatorIdUnknown[] = "SyloOscillator ModuleParamId unknown";
inline constexpr char kMiniMixerIdUnknown[] = "MiniMixer ModuleParamId unknown";
inline constexpr char kEnvelopeIdUnimplemented[] = "envelope ModuleParamId unimplemented";
inline constexpr char kEnvelopeIdUnknown[] = "envelope ModuleParamId unknown";
inline constexpr char kLfoIdUnknown[] = "Lfo ModuleParamId unknown";
inline constexpr char kGlobalKernelSettingsIdUnknown[] = "GlobalKernelSettings ModuleParamId unknown";
inline constexpr char kFilterIdUnknown[] = "MultiModeFilter ModuleParamId unknown";
inline constexpr char kProgramHeaderIdUnknown[] = "ProgramHeader ModuleParamId unknown";
inline constexpr char kArpeggioIdUnknown[] = "Arpeggio ModuleParamId unknown";
inline constexpr char kSynthOutputIdUnknown[] = "SynthOutput ModuleParamId unknown";
inline constexpr char kDistortionIdUnknown[] = "Distortion ModuleParamId unknown";
inline constexpr char kChorusIdNotImplemented[] = "Chorus ModuleParamId not implemented";
inline constexpr char kChorusIdUnknown[] = "Chorus ModuleParamId unknown";
inline constexpr char kDelayIdNotImplemented[] = "Delay ModuleParamId not implemented";
inline constexpr char kDelayIdUnknown[] = "Delay ModuleParamId unknown";
inline constexpr char kKbdFollowIdUnknown[] = "KbdFollowTransformer ParamID unknown";
inline constexpr char kVoiceModulatorIdUnknown[] = "VoiceModulatorParameters ModuleParamId unknown";
// Ids that name a parameter the module has but no mapper writes.
inline constexpr char kNotImplemented[] = "Not Implemented";
inline constexpr char kCaseNotImplemented[] = "Case Not implemented";

// --- Mappers manager ----------------------------------------------------------------------------------
inline constexpr char kNoMapperForKind[] = "Can't find Mapper for this module kind";
inline constexpr char kUnknownConnectionSelector[] = "unknown param id for connection";
inline constexpr char kUnknownConnectionAction[] = "unknown action param value for connection mgr";
inline constexpr char kCouldNotReserveMessage[] = "Could not reserve message to audio thread ";
inline constexpr char kCouldNotAllocateMessage[] = "Could not allocate message";
inline constexpr char kSetParameterFailed[] = "LumoParamMappersMgr::SetParameter failed";

// --- The product's parameter mapper -----------------------------------------------------------------
// A stepped parameter's index outside its values.
inline constexpr char kCaseDoesNotExist[] = "Case does not exist";
inline constexpr char kPlayingModeUnknown[] = "cette valeur est inconnue";
// A voice-programmer or keyboard-follow row destination outside 0..23: the voice programmer's, the
// keyboard follow's new one, the keyboard follow's stored one.
inline constexpr char kConnectionUnknown[] = "connection non connue";
inline constexpr char kKbdFollowConnectionUnknown[] = "KBD FOLLOW connection non connue";
inline constexpr char kKbdFollowStoredConnectionUnknown[] = "KBD FOLLOW: connection non connue";
inline constexpr char kInternalIdNotHandled[] = "internal param id non geree";

// --- Processor ------------------------------------------------------------------------------------------
inline constexpr char kProcessorInitializeFailed[] = "Unknown error in BaseProcessor initialize";
inline constexpr char kSyloProcessorInitializeFailed[] = "Unknown error in SyloProcessor initialize";
inline constexpr char kSetupProcessingFailed[] = "Unknown error in BaseProcessor setupProcessing";
inline constexpr char kProcessFailed[] = "Unknown error in BaseProcessor process";
inline constexpr char kDoProcessingFailed[] = "Unknown error in BaseProcessor DoProcessing";
inline constexpr char kSetStateFailed[] = "Unknown error in BaseProcessor setState";
inline constexpr char kGetStateFailed[] = "Unknown error in BaseProcessor getState";
inline constexpr char kTooManyOutputChannels[] = "20 >= nb_out_channels";
inline constexpr char kMapperFailedOnHostValue[] = "mapper failed on a host value";
inline constexpr char kPendingNoteEventsFull[] = "pending note events full";
inline constexpr char kUnknownKernelMessage[] = "code de message inconnu";
inline constexpr char kMessageDataTooLarge[] = "data trop grande pour le message";
inline constexpr char kUnknownNotification[] = "Notification Unknown";
inline constexpr char kInitialProgramLoaded[] = "initial program loaded";
} // namespace Sylo::ReportTexts
