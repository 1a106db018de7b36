# The editor's artwork, drawn at build time by SyloArtTool (toolkit software renderer, no display,
# no network) and compiled into SyloStaticLib. Included from src/CMakeLists.txt after the library.
set(_art_dir "${CMAKE_CURRENT_LIST_DIR}")
set(_view_dir "${_art_dir}/..")
add_executable(SyloArtTool
  ${_art_dir}/SyloArtTool.cpp
  ${_art_dir}/SyloArtWidgets.cpp
  ${_art_dir}/SyloArtToolbar.cpp
  ${_art_dir}/SyloArtPanels.cpp
  ${_view_dir}/SyloImageCatalogue.cpp
  ${_view_dir}/SyloViewCoords.cpp
  ${_view_dir}/SyloFrontLayout.cpp
  ${_view_dir}/SyloColours.cpp)
target_include_directories(SyloArtTool PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(SyloArtTool PRIVATE sylo_juce_gui sylo_shared sylo_options)

set(SYLO_ART_DIR "${CMAKE_BINARY_DIR}/artwork" CACHE INTERNAL "")
add_custom_command(
  OUTPUT "${SYLO_ART_DIR}/SyloArtData.cpp" "${SYLO_ART_DIR}/SyloArtContactSheet.png"
  # The toolkit keeps a few process-wide caches to the end; a sanitizer build must not fail on them.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:SyloArtTool> "${SYLO_ART_DIR}"
  DEPENDS SyloArtTool
  COMMENT "Drawing the editor's artwork"
  VERBATIM)
target_sources(SyloStaticLib PRIVATE "${SYLO_ART_DIR}/SyloArtData.cpp")
