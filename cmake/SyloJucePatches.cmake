# Our changes to JUCE's own sources, each for a fault we met. The modules concerned are copied
# into the build folder, the sources are edited there, and the modules' targets compile the copies
# (their headers are the same as the installed ones). Each edit must apply exactly: a JUCE whose
# source differs stops the configuration instead of building unpatched code.
#
# The Linux window peer ticks a timer at the display's rate (100 Hz when the X server names none)
# for as long as the window exists, to hand on the repaints gathered since the last tick. With a
# window shown and nothing moving, that timer is most of what the program costs: one per toolkit
# copy (the standalone program's and the plug-in's), each waking its timer thread and the message
# thread a hundred times a second for nothing. Our peer stops the timer once nothing is left to
# hand on (no region waiting, no shared-memory paint on its way) and starts it again with the next
# repaint or bounds change. The peer's paint image, which the ticks released after 3 s without
# paints, is then kept while the window exists (a window's size in memory), so that a repaint now
# and then does not make a new shared-memory image each time. Vertical-blank listeners (JUCE's
# VBlankAttachment and animated components, which this project does not use) keep it running while
# they are registered, but one registered while the timer stands still is only heard from after
# the next repaint.
#
# The timer thread takes the time since it last counted down from every timer, including one
# started in between: a timer started while the thread slept fired early by up to that time (up
# to 100 ms when no other timer kept the thread awake). A timer started or restarted now gets
# that time added to its first countdown.

function(sylo_patch_juce_text content_var old new)
  string(FIND "${${content_var}}" "${old}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "JUCE patch: the text to replace was not found in JUCE's source:\n${old}")
  endif()
  string(REPLACE "${old}" "${new}" _patched "${${content_var}}")
  set(${content_var} "${_patched}" PARENT_SCOPE)
endfunction()

set(_juce_patched "${CMAKE_BINARY_DIR}/juce-patched")

# Copies a module and reads one of its sources into a variable.
macro(sylo_juce_patch_begin module file)
  # Unchanged files keep their time stamps, so that a new configuration rebuilds nothing.
  get_filename_component(_name "${file}" NAME)
  file(COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${_juce_patched}" PATTERN "${_name}" EXCLUDE)
  file(READ "${JUCE_MODULES_DIR}/${module}/${file}" _source)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${JUCE_MODULES_DIR}/${module}/${file}")
endmacro()

# Writes the edited source into the copy, and has the module's target compile the copy.
function(sylo_juce_patch_end module file)
  set(_path "${_juce_patched}/${module}/${file}")
  file(WRITE "${_path}.new" "${_source}")
  file(COPY_FILE "${_path}.new" "${_path}" ONLY_IF_DIFFERENT)
  file(REMOVE "${_path}.new")
  get_target_property(_sources ${module} INTERFACE_SOURCES)
  list(TRANSFORM _sources REPLACE "^${JUCE_MODULES_DIR}/${module}/" "${_juce_patched}/${module}/")
  set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES ${_sources})
endfunction()

# --- the window peer's display-rate timer
sylo_juce_patch_begin(juce_gui_basics native/juce_linux_Windowing.cpp)

# A repaint starts the stopped timer; a running one keeps its rhythm.
sylo_patch_juce_text(_source
"        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }"
"        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));

        if (! vBlankManager.isTimerRunning())
            updateVBlankTimer();
    }")

# After each tick: nothing left to do stops the timer.
sylo_patch_juce_text(_source
"        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }"
"        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();

        if ((repainter == nullptr || repainter->isIdle()) && vBlankListeners.isEmpty())
            vBlankManager.stopTimer();
    }")

sylo_patch_juce_text(_source
"        void repaint (Rectangle<int> area)
        {"
"        bool isIdle() const
        {
            return regionsNeedingRepaint.isEmpty()
                && XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) == 0;
        }

        void repaint (Rectangle<int> area)
        {")

sylo_juce_patch_end(juce_gui_basics native/juce_linux_Windowing.cpp)

# --- timers started while the timer thread sleeps
sylo_juce_patch_begin(juce_events timers/juce_Timer.cpp)

sylo_patch_juce_text(_source
"        timers.push_back ({ t, t->timerPeriodMs });"
"        timers.push_back ({ t, t->timerPeriodMs + getMillisecondsSinceCountdown() });")

sylo_patch_juce_text(_source
"        auto newCountdown = t->timerPeriodMs;"
"        auto newCountdown = t->timerPeriodMs + getMillisecondsSinceCountdown();")

sylo_patch_juce_text(_source
"    int getTimeUntilFirstTimer (int numMillisecsElapsed)
    {
        const LockType::ScopedLockType sl (lock);
"
"    int getTimeUntilFirstTimer (int numMillisecsElapsed)
    {
        const LockType::ScopedLockType sl (lock);
        lastCountdownMs = Time::getMillisecondCounter();
")

sylo_patch_juce_text(_source
"    std::vector<TimerCountdown> timers;
"
"    std::vector<TimerCountdown> timers;

    // When the countdowns were last taken down (under the lock).
    uint32 lastCountdownMs = Time::getMillisecondCounter();

    int getMillisecondsSinceCountdown() const noexcept
    {
        return jlimit (0, 1000, (int) (Time::getMillisecondCounter() - lastCountdownMs));
    }
")

sylo_juce_patch_end(juce_events timers/juce_Timer.cpp)
