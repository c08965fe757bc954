#pragma once

#include <cstdint>

#include "machine/machine_state.h"

namespace pokoran {

// What one tick asks of the host: what to draw (the random numbers a frame consumes are
// drawn here, at the point of the tick where the frame draws them) and whether a clip is due.
struct TickReport {
    GameStates Handler = GameStates::NewMachine;  // the GameState whose handler ran
    bool FillBackSurface = false;                 // the new-machine tick blanks the back surface
    bool DrawsFrame = false;                      // play, menu and password ticks draw and flip
    bool EndedEarly = false;             // a Mode-8 rejection ended the tick before its sound step
    std::int32_t BoardPattern = 0;       // play: board pattern, Random(BoardFlash + 1)
    bool MenuTexts = false;              // menu: texts drawn (not while ShowDebug)
    std::uint32_t MenuShadowColour = 0;  // menu: help-line shadow, 0x00BBGGRR
    std::uint32_t PasswordColour = 0;    // password: colour of the two bottom lines
    bool CueDue = false;                 // the sound step has a cue to play
    int PlayedItem = -1;                 // wave-list item started by the sound step, or -1
};

// One frame tick, for a display that can draw: runs the handler of the current GameState.
// It touches nothing but the state; the host finishes the tick with PlaySoundCue.
TickReport DXTimer1Timer(MachineState& state);

// The tick's sound step, run by the host after DXTimer1Timer (and after drawing the frame and
// opening its sound device, if it wants to open one only when a clip is due). Without a ready
// sound service the pending cue stays pending. Sets report.PlayedItem to the item to start.
void PlaySoundCue(MachineState& state, TickReport& report, bool soundReady);

}  // namespace pokoran
