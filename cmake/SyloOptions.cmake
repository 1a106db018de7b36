# Compiler flags shared by all of our own targets.
# No -ffast-math anywhere: the engine's denormal guard and several formulas rely on IEEE behaviour.
add_library(sylo_options INTERFACE)
target_compile_options(sylo_options INTERFACE -Wall -Wextra -Wno-unused-parameter -fno-fast-math)
target_compile_definitions(sylo_options INTERFACE $<$<CONFIG:Debug>:DEVELOPMENT=1> $<$<NOT:$<CONFIG:Debug>>:RELEASE=1>)

set(SYLO_SANITIZER_FLAGS "")
if(SYLO_ASAN AND SYLO_TSAN)
  message(FATAL_ERROR "SYLO_ASAN and SYLO_TSAN cannot be combined")
endif()
if(SYLO_ASAN)
  set(SYLO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(SYLO_TSAN)
  set(SYLO_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(SYLO_SANITIZER_FLAGS)
  # Applied globally so that JUCE, the SDK and our code agree.
  add_compile_options(${SYLO_SANITIZER_FLAGS})
  add_link_options(${SYLO_SANITIZER_FLAGS})
endif()

# CI builds with warnings as errors (scripts/test.sh turns it on); a local build only warns.
option(SYLO_WERROR "Treat compiler warnings in our own code as errors" OFF)
if(SYLO_WERROR)
  target_compile_options(sylo_options INTERFACE -Werror)
endif()
