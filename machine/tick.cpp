#include "machine/tick.h"

#include "machine/game_sequence.h"
#include "machine/menu.h"
#include "machine/outcome_draw.h"
#include "machine/start_up.h"

namespace pokoran {

namespace {

template <typename SoundCheck>
TickReport Tick(MachineState& state, const SoundCheck& soundInitialised) {
    TickReport report;
    report.Handler = state.GameState;
    switch (state.GameState) {
        case GameStates::NewMachine:
            report.FillBackSurface = true;
            MakeNewMachine(state);
            break;
        case GameStates::Draw:
            if (!DrawOutcome(state)) {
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
    if (state.SoundCue > SoundCues::None && soundInitialised()) {
        report.PlayedItem = WaveItemOf(state.SoundCue);
        state.SoundCue = SoundCues::None;
    }
    return report;
}

}  // namespace

TickReport DXTimer1Timer(MachineState& state, bool soundInitialised) {
    return Tick(state, [soundInitialised] { return soundInitialised; });
}

TickReport DXTimer1Timer(MachineState& state, const std::function<bool()>& soundInitialised) {
    return Tick(state, soundInitialised);
}

}  // namespace pokoran
