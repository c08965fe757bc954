#pragma once

#include <span>
#include <string_view>
#include <type_traits>

#include "machine/machine_state.h"

namespace pokoran {

// How a field is named where the state is printed: the replay trace's label.
struct FieldLabel {
    std::string_view Name;
    bool InTrace = true;  // StoredCheck, fixed for the run, is left out of the trace
};

// The line lists (Lamps, LineHit) as visited: lines 1..5.
template <typename State>
using LineValues =
    std::span<std::conditional_t<std::is_const_v<State>, const std::int32_t, std::int32_t>,
              LineCount>;

// Every field of a reel, in the trace's order: `visit(label, field)`.
template <typename Reel, typename Visitor>
requires std::is_same_v<std::remove_const_t<Reel>, TReel>
constexpr void ForEachReelField(Reel& reel, Visitor&& visit) {
    // Binding every member makes a new one a build error here until it is listed.
    auto& [speed, state, offset, stopIndex, stopOffset, stopTime, menuOffset] = reel;
    visit(FieldLabel{"offset"}, offset);
    visit(FieldLabel{"state"}, state);
    visit(FieldLabel{"speed"}, speed);
    visit(FieldLabel{"stopindex"}, stopIndex);
    visit(FieldLabel{"stopoffset"}, stopOffset);
    visit(FieldLabel{"stoptime"}, stopTime);
    visit(FieldLabel{"menuoffset"}, menuOffset);
}

// Every field of the state, once, in the order of the replay trace: `visit(label, field)`
// with field a reference to a number, bool or enum, to LineValues (Lamps, LineHit), to a TReel
// (reels 1..3, labelled r1..r3) or to the Generator (last). The trace, the lab's state keys and
// the test printers all go through this list, so a field added here shows up in all of them.
template <typename State, typename Visitor>
requires std::is_same_v<std::remove_const_t<State>, MachineState>
constexpr void ForEachField(State& s, Visitor&& visit) {
    // Binding every member makes a new one a build error here until it is listed.
    auto& [gameState, coins, bet, spinPhase, frameCount, winDisplay, pendingPayout, setting, mode,
           reach, storedCheck, boardFlash, lastBet, menuCursor, passwordCoins, soundCue, showDebug,
           reels, lamps, lineHit, randSeed] = s;
    visit(FieldLabel{"gs"}, gameState);
    visit(FieldLabel{"sp"}, spinPhase);
    visit(FieldLabel{"coins"}, coins);
    visit(FieldLabel{"bet"}, bet);
    visit(FieldLabel{"last"}, lastBet);
    visit(FieldLabel{"fc"}, frameCount);
    visit(FieldLabel{"pay"}, pendingPayout);
    visit(FieldLabel{"win"}, winDisplay);
    visit(FieldLabel{"set"}, setting);
    visit(FieldLabel{"mode"}, mode);
    visit(FieldLabel{"reach"}, reach);
    visit(FieldLabel{"flash"}, boardFlash);
    visit(FieldLabel{"cur"}, menuCursor);
    visit(FieldLabel{"pw"}, passwordCoins);
    visit(FieldLabel{"debug"}, showDebug);
    visit(FieldLabel{"check", false}, storedCheck);
    LineValues<State> lampValues(lamps.data() + 1, LineCount);
    visit(FieldLabel{"lamps"}, lampValues);
    LineValues<State> hitValues(lineHit.data() + 1, LineCount);
    visit(FieldLabel{"hit"}, hitValues);
    constexpr std::string_view reelNames[] = {"", "r1", "r2", "r3"};
    static_assert(std::size(reelNames) == ReelCount + 1);
    for (int i = 1; i <= ReelCount; ++i) {
        visit(FieldLabel{reelNames[i]}, reels[i]);
    }
    visit(FieldLabel{"cue"}, soundCue);
    visit(FieldLabel{"rng"}, randSeed);
}

// A number, bool or enum field as the integer it holds (at least an int, so that an 8-bit
// value prints as a number).
template <typename T>
constexpr auto NumberOf(T value) {
    if constexpr (std::is_enum_v<T>) {
        return +static_cast<std::underlying_type_t<T>>(value);
    } else {
        return +value;
    }
}

}  // namespace pokoran
