# Third-party code from Debian packages: JUCE 7 and the VST3 SDK files it ships.
# Each is compiled once into its own static library, so that edits to the project never rebuild it.

find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SYLO_SYSLIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib freetype2 fontconfig)

set(SYLO_VST3_SDK "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")

# Our changes to JUCE's own sources (each file says why).
include(${CMAKE_CURRENT_LIST_DIR}/SyloJucePatches.cmake)

# --- VST3 SDK ------------------------------------------------------------------------------------
set(_sdk "${SYLO_VST3_SDK}")
add_library(sylo_vst3sdk STATIC
  ${_sdk}/pluginterfaces/base/funknown.cpp
  ${_sdk}/pluginterfaces/base/coreiids.cpp
  ${_sdk}/pluginterfaces/base/ustring.cpp
  ${_sdk}/base/source/baseiids.cpp
  ${_sdk}/base/source/fobject.cpp
  ${_sdk}/base/source/fstreamer.cpp
  ${_sdk}/base/source/fstring.cpp
  ${_sdk}/base/source/fbuffer.cpp
  ${_sdk}/base/source/updatehandler.cpp
  ${_sdk}/base/source/fdebug.cpp
  ${_sdk}/base/thread/source/flock.cpp
  ${_sdk}/public.sdk/source/vst/vstinitiids.cpp
  ${_sdk}/public.sdk/source/vst/vstcomponentbase.cpp
  ${_sdk}/public.sdk/source/vst/vstcomponent.cpp
  ${_sdk}/public.sdk/source/vst/vstbus.cpp
  ${_sdk}/public.sdk/source/vst/vsteditcontroller.cpp
  ${_sdk}/public.sdk/source/vst/vstparameters.cpp
  ${_sdk}/public.sdk/source/common/pluginview.cpp
  ${_sdk}/public.sdk/source/common/memorystream.cpp
  # Interface identifiers that no compiled SDK file defines (our own file).
  ${PROJECT_SOURCE_DIR}/PlatformLayers/vst3sdk/PlugViewIids.cpp)
target_include_directories(sylo_vst3sdk SYSTEM PUBLIC ${_sdk})
target_compile_options(sylo_vst3sdk PRIVATE -w)
target_compile_definitions(sylo_vst3sdk PUBLIC $<$<CONFIG:Debug>:DEVELOPMENT=1> $<$<NOT:$<CONFIG:Debug>>:RELEASE=1>)
target_link_libraries(sylo_vst3sdk PUBLIC Threads::Threads)

# The SDK's host-side helper classes, for in-process tests only.
add_library(sylo_vst3sdk_hosting STATIC
  ${_sdk}/public.sdk/source/vst/hosting/hostclasses.cpp
  ${_sdk}/public.sdk/source/vst/hosting/pluginterfacesupport.cpp)
target_compile_options(sylo_vst3sdk_hosting PRIVATE -w)
target_link_libraries(sylo_vst3sdk_hosting PUBLIC sylo_vst3sdk)

# --- JUCE ----------------------------------------------------------------------------------------
# One static library per module set, each module compiled once. The modules are linked PRIVATE;
# only their include folder and definitions are passed on, so every translation unit sees the same
# set. A set that builds on another one links it and compiles only its own modules: JUCE's module
# targets bring the sources of every module they depend on, so those are added here by hand.
set(SYLO_JUCE_COMMON_DEFS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_STANDALONE_APPLICATION=0
  JUCE_MODAL_LOOPS_PERMITTED=1)

function(sylo_add_juce_library name)
  cmake_parse_arguments(ARG "" "" "MODULES;ON_TOP_OF;DEFINITIONS" ${ARGN})
  add_library(${name} STATIC)
  set(defs ${ARG_DEFINITIONS})
  if(ARG_ON_TOP_OF)
    # The base set's modules come compiled with the base; this set compiles its own modules only.
    target_link_libraries(${name} PUBLIC ${ARG_ON_TOP_OF})
    # Its objects need only the base's headers, not the base built: both compile side by side.
    set_target_properties(${name} PROPERTIES OPTIMIZE_DEPENDENCIES ON)
    foreach(m IN LISTS ARG_MODULES)
      get_target_property(_sources juce::${m} INTERFACE_SOURCES)
      target_sources(${name} PRIVATE ${_sources})
      list(APPEND defs JUCE_MODULE_AVAILABLE_${m}=1)
    endforeach()
    target_compile_definitions(${name} PRIVATE LINUX=1)
  else()
    list(APPEND defs ${SYLO_JUCE_COMMON_DEFS})
    foreach(m IN LISTS ARG_MODULES)
      target_link_libraries(${name} PRIVATE juce::${m})
      list(APPEND defs JUCE_MODULE_AVAILABLE_${m}=1)
    endforeach()
    target_compile_definitions(${name} PUBLIC $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1> $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
    target_include_directories(${name} SYSTEM PUBLIC ${JUCE_MODULES_DIR})
    target_link_libraries(${name} PUBLIC PkgConfig::SYLO_SYSLIBS Threads::Threads ${CMAKE_DL_LIBS} rt)
  endif()
  target_compile_definitions(${name} PUBLIC ${defs})
  target_compile_options(${name} PRIVATE -w)
endfunction()

# The GUI set, for the plug-in (and its art tool): files, zip, threads, messages and the GUI.
sylo_add_juce_library(sylo_juce_gui
  MODULES juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra)

# The hosting set for the test host and the standalone program: JUCE's VST3 hosting, on top of the
# GUI set. No module of the GUI set reads the audio modules' switches, so the two sets agree on it.
sylo_add_juce_library(sylo_juce_host ON_TOP_OF sylo_juce_gui
  MODULES juce_audio_basics juce_audio_formats juce_audio_processors juce_audio_devices
  DEFINITIONS JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_VST=0 JUCE_PLUGINHOST_LADSPA=0 JUCE_PLUGINHOST_LV2=0
              JUCE_PLUGINHOST_AU=0 JUCE_USE_WINDOWS_MEDIA_FORMAT=0 JUCE_ALSA=1 JUCE_JACK=1
              JUCE_USE_OGGVORBIS=0 JUCE_USE_FLAC=0 JUCE_USE_MP3AUDIOFORMAT=0 JUCE_USE_LAME_AUDIO_FORMAT=0)
target_include_directories(sylo_juce_host SYSTEM PRIVATE ${SYLO_VST3_SDK})
# The standalone program's JACK client is named after the product (a second one gets "-01"): the
# name comes from the identity values of the top CMakeLists.txt, like SharedSources/SyloIdentity.h.
if(NOT SYLO_PRODUCT_NAME)
  message(FATAL_ERROR "SYLO_PRODUCT_NAME is set by the top CMakeLists.txt before the third-party libraries")
endif()
target_compile_definitions(sylo_juce_host PRIVATE "JUCE_JACK_CLIENT_NAME=\"${SYLO_PRODUCT_NAME}\"")
target_link_libraries(sylo_juce_host PUBLIC asound)
