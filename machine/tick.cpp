/*
 * Runs one frame tick by switching on the current GameState, then hands the tick's pending sound
 * to the host. DXTimer1Timer updates the state and fills a TickReport; PlaySoundCue needs that
 * same report, since EndedEarly in it suppresses the sound step. RandSeed is shared state, so the
 * branch taken decides how many random numbers are used up here.
 */
#include "machine/tick.h"

#include "machine/game_sequence.h"
#include "machine/menu.h"
#include "machine/outcome_draw.h"
#include "machine/start_up.h"

namespace pokoran {

TickReport DXTimer1Timer(MachineState& state) {
    TickReport report;
    // Recorded before the switch, so a handler that changes GameState does not alter which one is
    // reported.
    report.Handler = state.GameState;
    switch (state.GameState) {
        case GameStates::NewMachine:
            report.FillBackSurface = true;
            MakeNewMachine(state);
            break;
        case GameStates::Draw:
            if (!DrawOutcome(state)) {
                // Returning here leaves CueDue false and a pending cue in place for a later tick.
                report.EndedEarly = true;
                return report;
            }
            break;
        case GameStates::Play:
            AdvancePlay(state);
            report.DrawsFrame = true;
            report.BoardPattern = static_cast<std::int32_t>(
                state.RandSeed.Random(static_cast<std::uint32_t>(state.BoardFlash) + 1));
            break;
        case GameStates::Menu:
            ScrollMenuColumns(state);
            report.DrawsFrame = true;
            report.MenuTexts = !state.ShowDebug;
            if (report.MenuTexts) {
                report.MenuShadowColour = state.RandSeed.Random(65535) * 255u;
            }
            break;
        case GameStates::Password:
            report.DrawsFrame = true;
            report.PasswordColour = state.RandSeed.Random(255) * 65535u;
            break;
        default:
            break;
    }
    report.CueDue = state.SoundCue > SoundCues::None;
    return report;
}

void PlaySoundCue(MachineState& state, TickReport& report, bool soundReady) {
    if (report.EndedEarly || state.SoundCue <= SoundCues::None || !soundReady) {
        return;
    }
    report.PlayedItem = WaveItemOf(state.SoundCue);
    // Cleared once taken, so the next tick does not start the same cue again.
    state.SoundCue = SoundCues::None;
}

}  // namespace pokoran
