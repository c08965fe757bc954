// The module's face to the page: the live game (create, key, tick, frame, save, quit, the
// full-screen toggle) and the replay of a script, each instance doing one or the other. Text
// passes through two buffers: the page writes into the one pokoran_buffer gives, and reads the
// module's answer from pokoran_answer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_form.h"
#include "assets/assets.h"
#include "machine/pass_number.h"
#include "machine/start_up.h"
#include "platform/glyph_table.h"
#include "platform/headless.h"
#include "platform/image_list.h"
#include "replay/replay_run.h"
#include "replay/replay_script.h"
#include "storage/coin_text.h"
#include "web/browser_coin_store.h"
#include "web/browser_sound.h"

#define POKORAN_EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace pokoran::web {

namespace {

std::string given;   // what the page wrote last
std::string answer;  // what the page reads next

// The picture as the page's canvas takes it: 0x00BBGGRR read as bytes R, G, B, then A opaque.
void Rgba(const platform::Surface& picture, std::vector<std::uint32_t>& rgba) {
    rgba.resize(picture.Pixels().size());
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        rgba[i] = picture.Pixels()[i] | 0xFF000000u;
    }
}

// The desktop's box text for a coin-file error, with its English line for the page to show
// beneath it.
void AnswerError(const CoinFileError& error) {
    answer = platform::WithFullStop(error.what()) + "\n" + error.Detail();
}

// One game, as one run of the desktop program: created, then keys and ticks until it quits.
struct LiveGame {
    platform::HeadlessDisplay Display{platform::CreateGlyphCanvas(platform::BuiltInGlyphFaces())};
    BrowserSound Sound;
    platform::ImageList Images;
    BrowserCoinStore Coins;
    GameForm Form{Display, Sound, &Images, Coins};
    std::int64_t TicksRun = 0;
    std::vector<std::uint32_t> Frame;
    bool Ended = false;
};
std::unique_ptr<LiveGame> game;

// Results of game_key and game_toggle, as bits.
constexpr int Quit = 1;
constexpr int Toggled = 2;
constexpr int Failed = 4;  // the coins could not be written: the answer holds the message

int ReportWrite(const std::optional<CoinFileError>& error) {
    if (error) {
        AnswerError(*error);
        return Failed;
    }
    return 0;
}

struct Replay {
    std::ostringstream Trace;
    std::ostringstream Warnings;
    std::vector<std::int64_t> ShotTicks;
    std::vector<std::vector<std::uint32_t>> Shots;  // empty where the run ended first
};
std::unique_ptr<Replay> asked;

}  // namespace

}  // namespace pokoran::web

using namespace pokoran;
using namespace pokoran::web;

// A buffer of `length` bytes for the page's text; valid until the next call.
POKORAN_EXPORT("pokoran_buffer") char* PokoranBuffer(std::size_t length) {
    given.assign(length, '\0');
    return given.data();
}

POKORAN_EXPORT("pokoran_answer") const char* PokoranAnswer() {
    return answer.data();
}

POKORAN_EXPORT("pokoran_answer_length") std::size_t PokoranAnswerLength() {
    return answer.size();
}

// Start-up with `seed`: reads the coins and takes the display. 1 when reading the coins
// failed: the answer holds the box's message, to show before the first tick.
POKORAN_EXPORT("game_create") int GameCreate(std::uint32_t seed) {
    game = std::make_unique<LiveGame>();
    const std::optional<CoinFileError> error = game->Form.FormCreate(seed);
    game->Display.Initialize(true);
    if (error) {
        AnswerError(*error);
        return 1;
    }
    return 0;
}

// Start-up seeded from the universal time of day, as the desktop's.
POKORAN_EXPORT("game_create_at")
int GameCreateAt(int hours, int minutes, int seconds, int milliseconds) {
    return GameCreate(SeedFromTimeOfDay(hours, minutes, seconds, milliseconds));
}

// One frame tick. Returns the wave item the tick started, + 1 (0 for none), plus 256 when it
// drew a frame.
POKORAN_EXPORT("game_tick") int GameTick() {
    if (!game || game->Ended) {
        return 0;
    }
    const int flips = game->Display.FlipCount();
    game->Form.DXTimer1Timer();
    ++game->TicksRun;
    const int drew = game->Display.FlipCount() != flips ? 256 : 0;
    return drew + game->Form.LastTick().PlayedItem + 1;
}

// A key press with its virtual-key code and modifier bits (1 Shift, 2 Alt, 4 Ctrl). Returns
// Quit (the coins are then reduced and written: Failed says the write failed), Toggled for
// Alt+F2 (Failed: the toggle stopped at its write).
POKORAN_EXPORT("game_key") int GameKey(int key, int shift) {
    if (!game || game->Ended) {
        return 0;
    }
    std::optional<CoinFileError> error;
    const KeyEffects effects = game->Form.FormKeyDown(static_cast<std::uint16_t>(key),
                                                      static_cast<std::uint8_t>(shift), error);
    int result = ReportWrite(error);
    if (effects.ToggleDisplayMode) {
        result |= Toggled;
    }
    if (effects.Quit) {
        game->Ended = true;
        result |= Quit | ReportWrite(game->Form.FinalizeDisplayReporting());
    }
    return result;
}

// The full-screen button: the display-mode toggle, which writes the coins first.
POKORAN_EXPORT("game_toggle") int GameToggle() {
    if (!game || game->Ended) {
        return 0;
    }
    return Toggled | ReportWrite(game->Form.ToggleDisplayModeReporting());
}

// The page is going away or out of sight: the coins owed are written as they stand, as the
// desktop does when the session ends under it. Failed when the write failed.
POKORAN_EXPORT("game_save") int GameSave() {
    if (!game || game->Ended || !game->Form.CoinsOwed()) {
        return 0;
    }
    const MachineState& state = game->Form.State();
    if (const storage::CoinError error =
            game->Coins.Write(state.Coins, state.Setting, state.Mode)) {
        AnswerError(CoinFileError(game->Coins, true, error));
        return Failed;
    }
    return 0;
}

// The picture on screen: 320 x 240 RGBA bytes, valid until the next call.
POKORAN_EXPORT("game_frame") const std::uint32_t* GameFrame() {
    if (!game) {
        return nullptr;
    }
    Rgba(game->Display.Shown(), game->Frame);
    return game->Frame.data();
}

// The answer becomes the trace line of the last tick, as `pokoran-lab replay --trace` prints it.
POKORAN_EXPORT("game_trace") void GameTrace() {
    answer = game ? replay::TraceLine(game->TicksRun, game->Form.State(),
                                      game->Form.LastTick().PlayedItem)
                  : std::string();
}

POKORAN_EXPORT("game_coins") std::int32_t GameCoins() {
    return game ? game->Form.State().Coins : 0;
}

// While the password screen shows, the answer becomes the ranking page's address, the coins
// shown and their PASS, one a line; otherwise it is empty.
POKORAN_EXPORT("game_password") void GamePassword() {
    answer.clear();
    if (game && !game->Ended && game->Form.State().GameState == GameStates::Password) {
        const std::int32_t coins = game->Form.State().PasswordCoins;
        answer = std::string(RankingPageAddress) + "\n" + std::to_string(coins) + "\n" +
                 std::to_string(PassNumber(coins));
    }
}

// The page's text as a key a replay script names ("space", "right+ctrl+shift"): its code,
// plus its modifier bits times 65536; -1 when it names none (the answer then says why).
POKORAN_EXPORT("key_from_name") int KeyFromName() {
    const replay::KeyText key = replay::ReadKeyText(given);
    if (!key.Problem.empty()) {
        answer = key.Problem;
        return -1;
    }
    return key.Key + key.Shift * 65536;
}

// The wave list's clips, whole WAV files, for the page's Web Audio.
POKORAN_EXPORT("wave_count") int WaveCount() {
    return static_cast<int>(assets::WaveItems().size());
}

POKORAN_EXPORT("wave_bytes") const std::uint8_t* WaveBytes(int item) {
    return assets::WaveItems()[static_cast<std::size_t>(item)].Wav.data();
}

POKORAN_EXPORT("wave_length") std::size_t WaveLength(int item) {
    return assets::WaveItems()[static_cast<std::size_t>(item)].Wav.size();
}

// Whether the page's text (a coin file's bytes) reads as a valid coin file. 0 when it does
// (the answer then holds its coins, setting and mode); else 1 and the answer holds the desktop's
// message for a value that is not a number, or 2 when the numbers fail the check (another build's
// file, or an edited one).
POKORAN_EXPORT("coin_text_check") int CoinTextCheck() {
    const storage::CoinReadResult read = storage::ParseCoinText(given);
    if (read.Error) {
        answer = platform::WithFullStop(storage::CoinErrorText(read.Error));
        return 1;
    }
    if (!read.Machine.CheckPassed) {
        answer.clear();
        return 2;
    }
    answer = std::to_string(read.Machine.Coins) + " " + std::to_string(read.Machine.Setting) + " " +
             std::to_string(read.Machine.Mode);
    return 0;
}

// The page's text as the coin file for COINS, SETTING, MODE (the testing face's machine=).
POKORAN_EXPORT("coin_text_for")
void CoinTextFor(std::int32_t coins, std::int32_t setting, std::int32_t mode) {
    answer = storage::FormatCoinText(coins, setting, mode);
}

// Asks the next replay for the picture on screen after tick `tick` (from 1).
POKORAN_EXPORT("replay_shot_at") void ReplayShotAt(std::int32_t tick) {
    if (!asked) {
        asked = std::make_unique<Replay>();
    }
    asked->ShotTicks.push_back(tick);
}

// Runs the page's text as a replay script, as `pokoran-lab replay SCRIPT --trace --shot T...`
// does, with the shots asked for. A script that does not read ends the run (the module traps
// after reporting the line at fault).
POKORAN_EXPORT("replay_run") void ReplayRun() {
    if (!asked) {
        asked = std::make_unique<Replay>();
    }
    const std::size_t count = asked->ShotTicks.size();
    asked->Shots.resize(count);
    const replay::ReplayScript script = replay::ParseReplayScript(given);
    replay::ReplayOptions options;
    options.Trace = &asked->Trace;
    if (count > 0) {
        options.MakeCanvas = [] {
            return platform::CreateGlyphCanvas(platform::BuiltInGlyphFaces());
        };
        options.AfterTick = [](std::int64_t tick, const GameForm&, const platform::Surface& shown) {
            for (std::size_t i = 0; i < asked->ShotTicks.size(); ++i) {
                if (asked->ShotTicks[i] == tick) {
                    Rgba(shown, asked->Shots[i]);
                }
            }
        };
    }
    const replay::ReplayResult result = replay::RunReplay(script, options, asked->Warnings);
    asked->Trace << replay::EndLine(result) << '\n';
    for (std::size_t i = 0; i < count; ++i) {
        if (asked->Shots[i].empty()) {
            asked->Warnings << "--shot " << asked->ShotTicks[i] << ": the run ended after tick "
                            << result.TicksRun << "\n";
        }
    }
}

// The answer becomes the run's trace, its `end` line included.
POKORAN_EXPORT("replay_trace") void ReplayTrace() {
    answer = asked ? asked->Trace.str() : std::string();
}

// The answer becomes what the lab would print on standard error.
POKORAN_EXPORT("replay_warnings") void ReplayWarnings() {
    answer = asked ? asked->Warnings.str() : std::string();
}

// Shot `index` as 320 x 240 RGBA bytes, or null when the run ended before its tick.
POKORAN_EXPORT("replay_shot") const std::uint32_t* ReplayShot(std::size_t index) {
    if (!replay || index >= asked->Shots.size() || asked->Shots[index].empty()) {
        return nullptr;
    }
    return asked->Shots[index].data();
}
