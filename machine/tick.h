#pragma once

#include <cstdint>
#include <functional>

#include "machine/machine_state.h"

namespace pokoran {

// What one tick asks of the host: what to draw (the random numbers a frame consumes are
// drawn here, at the point of the tick where the frame draws them) and which clip to start.
struct TickReport {
    GameStates Handler = GameStates::NewMachine;  // the GameState whose handler ran
    bool FillBackSurface = false;                 // the new-machine tick blanks the back surface
    bool DrawsFrame = false;                      // play, menu and password ticks draw and flip
    bool EndedEarly = false;             // a Mode-8 rejection ended the tick before its sound step
    std::int32_t BoardPattern = 0;       // play: board pattern, Random(BoardFlash + 1)
    bool MenuTexts = false;              // menu: texts drawn (not while ShowDebug)
    std::uint32_t MenuShadowColour = 0;  // menu: help-line shadow, 0x00BBGGRR
    std::uint32_t PasswordColour = 0;    // password: colour of the two bottom lines
    int PlayedItem = -1;                 // wave-list item started by the sound step, or -1
};

// One frame tick, for a display that can draw. `soundInitialised` is the sound service's
// state: without it a pending cue stays pending.
TickReport DXTimer1Timer(MachineState& state, bool soundInitialised);
// The same, asking for the sound service's state only when a cue is due, so that a host may
// open its device on first use.
TickReport DXTimer1Timer(MachineState& state, const std::function<bool()>& soundInitialised);

}  // namespace pokoran
