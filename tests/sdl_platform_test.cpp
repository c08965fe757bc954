// The SDL services on SDL's dummy drivers: flip pacing, key codes, the window display (its
// handlers, modes, placement, lost surfaces and what a flip puts on the window) and the sound.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/key_handler.h"
#include "machine/key_names.h"
#include "platform/sdl_display.h"
#include "platform/sdl_flip_pacing.h"
#include "platform/sdl_key_map.h"
#include "platform/sdl_sound.h"

namespace pokoran::platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Clock = FlipPacer::Clock;

// Flips against a display whose present returns at the first vertical blank at or after the
// present starts (every `blank`, or at once when `blank` is zero); `work` is the tick's own time
// between a present returning and the next flip. Returns when each flip was shown.
std::vector<Clock::time_point> SimulateFlips(Clock::duration blank, int flips,
                                             Clock::duration work = milliseconds(2)) {
    FlipPacer pacer;
    const Clock::time_point origin{std::chrono::seconds(100)};
    Clock::time_point now = origin;
    std::vector<Clock::time_point> shown;
    for (int i = 0; i < flips; ++i) {
        // A tick that is done early waits for the pacer; one that is late flips at once.
        Clock::time_point start = std::max(now, pacer.NextFlip());
        if (blank.count() > 0) {
            // Rounds up to a whole number of blanks. With a blank of 10 ns, a start at 21 gives
            // (21 + 10 - 1) / 10 = 3, so 30, while a start at exactly 20 gives 2 and stays at 20.
            const auto blanks = (start - origin + blank - nanoseconds(1)) / blank;
            start = origin + blanks * blank;
        }
        // The pacer is told when the frame was shown, after the wait for the blank, not when the
        // present began.
        pacer.Flipped(start);
        shown.push_back(start);
        now = start + work;
    }
    return shown;
}

TEST(FlipPacerTest, WithoutVsyncFlipsFollowTheSixtyHertzGridExactly) {
    const std::vector<Clock::time_point> shown = SimulateFlips(Clock::duration::zero(), 600);
    for (std::size_t i = 1; i < shown.size(); ++i) {
        ASSERT_EQ(shown[i] - shown[i - 1], FlipPacer::Period) << "flip " << i;
    }
}

TEST(FlipPacerTest, ASlowerVsyncDisplayGetsAFrameAtEveryBlank) {
    // Each blank is about 16.7 µs longer than a sixtieth of a second, which adds up to a whole
    // frame after about 1000 flips, so 3000 flips pass that point about three times. If NextFlip
    // ever fell after the coming blank, that flip would slip to the one after and its interval
    // would read 33.37 ms.
    const nanoseconds blank(16'683'350);  // 59.94 Hz
    const std::vector<Clock::time_point> shown = SimulateFlips(blank, 3000);
    for (std::size_t i = 1; i < shown.size(); ++i) {
        ASSERT_EQ(shown[i] - shown[i - 1], blank) << "flip " << i;
    }
}

TEST(FlipPacerTest, FasterDisplaysAreHeldToSixtyFlipsASecond) {
    // These are about 144, 120, 60.05 and 240 Hz. At 144 Hz a sixtieth of a second is 2.4 blanks,
    // so single intervals have to vary between whole blanks and only the total span can be held to
    // a bound.
    for (const nanoseconds blank : {nanoseconds(6'944'444), nanoseconds(8'333'333),
                                    nanoseconds(16'652'800), nanoseconds(4'166'667)}) {
        const std::vector<Clock::time_point> shown = SimulateFlips(blank, 1200);
        const auto span = shown.back() - shown.front();
        // 1200 flips enclose 1199 intervals, about 20 seconds, which is where the 20 blanks of
        // allowance below come from.
        EXPECT_GE(span, 1199 * FlipPacer::Period) << blank.count();
        // No slower than 60 either, within one blank per second.
        EXPECT_LE(span, 1199 * FlipPacer::Period + 20 * blank) << blank.count();
    }
}

TEST(FlipPacerTest, AfterAPauseTheNextFlipWaitsAWholePeriod) {
    FlipPacer pacer;
    Clock::time_point t{std::chrono::seconds(5)};
    pacer.Flipped(t);
    // The argument moves t on by one period and passes the new value, so the pacer sees two flips
    // exactly on its grid before the pause.
    pacer.Flipped(t += FlipPacer::Period);
    t += std::chrono::seconds(3);  // focus lost, a message box
    pacer.Flipped(t);
    // The grid starts again from the late flip. Keeping the old grid would leave some 180 missed
    // flips to be made up in a burst.
    EXPECT_EQ(pacer.NextFlip(), t + FlipPacer::Period);
    // After a reset the next flip sets the grid by itself, even one that comes only 1 ms after the
    // flip before it.
    pacer.Reset();
    pacer.Flipped(t + milliseconds(1));
    EXPECT_EQ(pacer.NextFlip(), t + milliseconds(1) + FlipPacer::Period);
}

TEST(SdlKeyMapTest, KeysBecomeTheVirtualKeyCodesTheHandlerTests) {
    // SDL's letters are lower case: SDLK_a is 0x61, which as a virtual key code is the keypad's 1,
    // so letters must be converted and not passed through. Left and right modifiers share one
    // code, as do the two Enter keys, and a key with no counterpart gives 0.
    const struct {
        SDL_Keycode Sdl;
        std::uint16_t Virtual;
    } cases[] = {
        {SDLK_SPACE, Keys::Space},
        {SDLK_RETURN, Keys::Enter},
        {SDLK_KP_ENTER, Keys::Enter},
        {SDLK_ESCAPE, Keys::Escape},
        {SDLK_UP, Keys::Up},
        {SDLK_DOWN, Keys::Down},
        {SDLK_RIGHT, Keys::Right},
        {SDLK_LEFT, 0x25},
        {SDLK_F1, Keys::F1},
        {SDLK_F2, Keys::F2},
        {SDLK_F4, 0x73},
        {SDLK_F12, 0x7B},
        {SDLK_a, 'A'},
        {SDLK_z, 'Z'},
        {SDLK_7, '7'},
        {SDLK_LSHIFT, 0x10},
        {SDLK_RCTRL, 0x11},
        {SDLK_LALT, 0x12},
        {SDLK_KP_0, 0x60},
        {SDLK_KP_9, 0x69},
        {SDLK_AUDIOMUTE, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VirtualKeyFromSdl(c.Sdl), c.Virtual) << SDL_GetKeyName(c.Sdl);
    }
}

// Every key SDL can report (its character keys and every scancode's key) becomes a key the
// input vocabulary names, or 0.
TEST(SdlKeyMapTest, MapsNoKeyTheInputVocabularyDoesNotName) {
    std::vector<SDL_Keycode> keys;
    // SDL uses the character itself as the key code for character keys. The codes built from
    // scancodes below carry an extra high bit, so the two ranges cannot meet.
    for (SDL_Keycode character = 0; character < 128; ++character) {
        keys.push_back(character);
    }
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        keys.push_back(SDL_SCANCODE_TO_KEYCODE(scancode));
    }
    int named = 0;
    for (const SDL_Keycode key : keys) {
        const std::uint16_t code = VirtualKeyFromSdl(key);
        if (code != 0) {
            EXPECT_NE(FindKeyCode(code), nullptr) << SDL_GetKeyName(key) << " gives " << code;
            ++named;
        }
    }
    // Each answered key is reachable from SDL.
    for (const KeyName& key : KeyNames) {
        if (key.Answered) {
            // The reverse direction: a key the machine answers but no SDL key produces could never
            // be pressed.
            EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [&](SDL_Keycode sdl) {
                return VirtualKeyFromSdl(sdl) == key.Code;
            })) << key.Name;
        }
    }
    // Keeps the first loop from passing merely because nearly everything maps to 0. It counts SDL
    // keys, not distinct codes, so both Enter keys add to it.
    EXPECT_GT(named, 100);
}

TEST(SdlKeyMapTest, F11ArrivesAsAltF2WithTheModifiersHeld) {
    // F11 adds Alt to whatever is held, and Alt already held changes nothing. The F2 rows show
    // that no Alt is added to the real key, and F12 that its neighbour keeps its own code.
    const struct {
        SDL_Keycode Sdl;
        Uint16 Modifiers;
        std::uint16_t Key;
        std::uint8_t Shift;
    } cases[] = {
        {SDLK_F11, KMOD_NONE, Keys::F2, ShiftKeys::Alt},
        {SDLK_F11, KMOD_LCTRL, Keys::F2, ShiftKeys::Alt | ShiftKeys::Ctrl},
        {SDLK_F11, KMOD_RALT, Keys::F2, ShiftKeys::Alt},
        {SDLK_F2, KMOD_NONE, Keys::F2, 0},
        {SDLK_F2, KMOD_LALT, Keys::F2, ShiftKeys::Alt},
        {SDLK_F12, KMOD_NONE, 0x7B, 0},
        {SDLK_SPACE, KMOD_LSHIFT, Keys::Space, ShiftKeys::Shift},
    };
    for (const auto& c : cases) {
        // Zeroed first, so the scancode is unset and the result can come from the symbol and
        // modifiers alone.
        SDL_Keysym key{};
        key.sym = c.Sdl;
        key.mod = c.Modifiers;
        const KeyPress press = KeyPressFromSdl(key);
        EXPECT_EQ(press.Key, c.Key) << SDL_GetKeyName(c.Sdl) << " " << c.Modifiers;
        EXPECT_EQ(press.Shift, c.Shift) << SDL_GetKeyName(c.Sdl) << " " << c.Modifiers;
    }
}

TEST(SdlKeyMapTest, EitherSideOfAModifierCountsAndLocksDoNot) {
    EXPECT_EQ(ShiftKeysFromSdl(KMOD_NONE), 0);
    EXPECT_EQ(ShiftKeysFromSdl(KMOD_LSHIFT), ShiftKeys::Shift);
    EXPECT_EQ(ShiftKeysFromSdl(KMOD_RALT), ShiftKeys::Alt);
    EXPECT_EQ(ShiftKeysFromSdl(KMOD_RSHIFT | KMOD_LCTRL), ShiftKeys::Shift | ShiftKeys::Ctrl);
    EXPECT_EQ(ShiftKeysFromSdl(KMOD_LALT | KMOD_RCTRL | KMOD_LSHIFT),
              ShiftKeys::Shift | ShiftKeys::Alt | ShiftKeys::Ctrl);
    // SDL reports Num Lock and Caps Lock in the same modifier bits. If they counted, each key
    // pressed with a lock on would look like a combination.
    EXPECT_EQ(ShiftKeysFromSdl(KMOD_NUM | KMOD_CAPS), 0);
}

// Text is not drawn by these tests; the display only needs somewhere to keep the settings.
class NoText final : public TextCanvas {
  public:
    void SetFontSize(int) override {}
    void SetFontColour(Colour) override {}
    void SetBrushClear() override {}
    void SetBrushSolid(Colour) override {}
    int TextWidth(std::string_view) override { return 0; }
    void TextOut(Surface&, int, int, std::string_view) override {}
};

// Every display test runs on both presentation paths: they must look and behave the same.
class SdlDisplayTest : public ::testing::TestWithParam<PresentPath> {
  protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // display that was not created.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        display_ = std::make_unique<SdlDisplay>(std::make_unique<NoText>(), GetParam());
        // Each handler appends one letter, so a single string records both the order and the
        // number of calls.
        display_->OnInitialize = [this] { events_ += "I"; };
        display_->OnRestoreSurface = [this] { events_ += "R"; };
        display_->OnFinalize = [this] { events_ += "F"; };
    }
    void TearDown() override {
        // The display goes first because its window belongs to the video subsystem that SDL_Quit
        // shuts down.
        display_.reset();
        SDL_Quit();
    }

    SDL_Point WindowSize() const {
        SDL_Point size;
        SDL_GetWindowSize(display_->Window(), &size.x, &size.y);
        return size;
    }
    SDL_Point WindowPosition() const {
        SDL_Point at;
        SDL_GetWindowPosition(display_->Window(), &at.x, &at.y);
        return at;
    }
    // 0x00BBGGRR of a pixel of the window as last presented.
    Colour WindowPixel(int x, int y) const {
        SDL_Surface* shown = SDL_GetWindowSurface(display_->Window());
        // Reads the pixels as 32-bit values. The pitch is in bytes and may include padding, so it
        // is divided by 4 rather than replaced by the width.
        const Uint32 raw = static_cast<const Uint32*>(shown->pixels)[y * (shown->pitch / 4) + x];
        Uint8 r, g, b;
        SDL_GetRGB(raw, shown->format, &r, &g, &b);
        // Red goes in the lowest byte: pure red reads 0x000000FF and pure blue 0x00FF0000, the
        // order of the colour constants compared with it.
        return static_cast<Colour>(r) | static_cast<Colour>(g) << 8 | static_cast<Colour>(b) << 16;
    }

    std::unique_ptr<SdlDisplay> display_;
    std::string events_;
};

TEST_P(SdlDisplayTest, InitialiseRaisesItsHandlersInOrderAndLeavesTheBackSurfaceBlack) {
    EXPECT_FALSE(display_->CanDraw());
    display_->Finalize();  // never initialised: no finalise event
    display_->Initialize(true);
    display_->BackSurface().Fill(Red);
    display_->Initialize(false);  // re-initialising finalises first
    EXPECT_EQ(events_, "IRFIR");
    EXPECT_TRUE(display_->Initialized());
    EXPECT_TRUE(display_->CanDraw());
    // The bottom right pixel of the 320 x 240 picture; the red filled in before the second
    // initialise must not survive there.
    EXPECT_EQ(display_->BackSurface().Pixel(319, 239), Black);
    display_->Finalize();
    EXPECT_EQ(events_, "IRFIRF");
    EXPECT_FALSE(display_->CanDraw());
}

TEST_P(SdlDisplayTest, FullScreenIsTheDesktopAndWindowModeAResizableWindowOfAWholeFactor) {
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    display_->Initialize(true);
    EXPECT_TRUE(display_->FullScreen());
    EXPECT_EQ(WindowSize().x, desktop.w);
    EXPECT_EQ(WindowSize().y, desktop.h);
    display_->Initialize(false);
    EXPECT_FALSE(display_->FullScreen());
    // The largest whole factor of 240 within half the screen's height.
    const int factor = std::max(1, desktop.h / 2 / 240);
    // A desktop 1080 high gives 540 / 240 = 2 and a window of 640 x 480; one 768 high gives 384 /
    // 240 = 1 and 320 x 240.
    EXPECT_EQ(WindowSize().x, 320 * factor);
    EXPECT_EQ(WindowSize().y, 240 * factor);
    // Below a height of 480 the factor is held at 1, so the window may then be taller than half
    // the screen.
    EXPECT_LE(WindowSize().y, std::max(240, desktop.h / 2));
    EXPECT_NE(SDL_GetWindowFlags(display_->Window()) & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_NE(SDL_GetWindowFlags(display_->Window()) & SDL_WINDOW_SHOWN, 0u);
}

TEST_P(SdlDisplayTest, ThePlaceAndSizeSavedOnEnteringFullScreenAreRestoredOnce) {
    display_->Initialize(true);
    display_->Initialize(false);
    SDL_SetWindowPosition(display_->Window(), 40, 30);
    // Not a whole multiple of 320 x 240, so a restore that snapped the size to a factor would
    // show.
    SDL_SetWindowSize(display_->Window(), 700, 500);
    display_->Initialize(true);   // saves them
    display_->Initialize(false);  // restores them
    EXPECT_EQ(WindowPosition().x, 40);
    EXPECT_EQ(WindowPosition().y, 30);
    EXPECT_EQ(WindowSize().x, 700);
    EXPECT_EQ(WindowSize().y, 500);
    // Only the position changes this time. A stale first save would bring back 40, 30, and the
    // size must survive a second round trip untouched.
    SDL_SetWindowPosition(display_->Window(), 70, 50);
    display_->Initialize(true);
    display_->Initialize(false);
    EXPECT_EQ(WindowPosition().x, 70);
    EXPECT_EQ(WindowPosition().y, 50);
    EXPECT_EQ(WindowSize().x, 700);
}

TEST_P(SdlDisplayTest, AResizedWindowShowsThePictureAsFullScreenDoesAtItsSize) {
    display_->Initialize(false);
    // 1000 x 700 gives scale 2 with borders of 180 and 110; 641 x 481 gives scale 2 with one spare
    // column and row and a computed border of 0; 320 x 240 fits exactly; 1300 x 500 is limited by
    // its height to scale 2, with borders of 330 and 10.
    const struct {
        int Width, Height;
    } sizes[] = {{1000, 700}, {641, 481}, {320, 240}, {1300, 500}};
    for (const auto& size : sizes) {
        SDL_SetWindowSize(display_->Window(), size.Width, size.Height);
        // The resize is handed over directly, since no event loop runs in the test.
        SDL_Event resized{};
        resized.type = SDL_WINDOWEVENT;
        resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        resized.window.data1 = size.Width;
        resized.window.data2 = size.Height;
        display_->HandleEvent(resized);
        Surface& back = display_->BackSurface();
        back.Fill(Purple);
        // Different colours in opposite corners pin down both ends of the scaled picture, so a
        // shift or a wrong scale shows.
        back.SetPixel(0, 0, Red);
        back.SetPixel(319, 239, Blue);
        display_->Flip();
        const int scale = std::min(size.Width / 320, size.Height / 240);
        const int left = (size.Width - 320 * scale) / 2;
        const int top = (size.Height - 240 * scale) / 2;
        const std::string at = std::to_string(size.Width) + " x " + std::to_string(size.Height);
        EXPECT_EQ(WindowPixel(left, top), Red) << at;
        EXPECT_EQ(WindowPixel(left + scale - 1, top + scale - 1), Red) << at;
        EXPECT_EQ(WindowPixel(left + scale, top + scale), Purple) << at;
        EXPECT_EQ(WindowPixel(left + 320 * scale - 1, top + 240 * scale - 1), Blue) << at;
        // With no border, left - 1 would lie outside the window's pixels.
        if (left > 0) {
            EXPECT_EQ(WindowPixel(left - 1, top), Black) << at;
            EXPECT_EQ(WindowPixel(size.Width - 1, size.Height - 1), Black) << at;
        }
        if (top > 0) {
            EXPECT_EQ(WindowPixel(left, top - 1), Black) << at;
            EXPECT_EQ(WindowPixel(size.Width - 1, size.Height - 1), Black) << at;
        }
        back.SetPixel(0, 0, Purple);  // the next size starts from a changed picture
    }
}

TEST_P(SdlDisplayTest, AFinaliseErrorPassesThroughWithTheDisplayDown) {
    display_->OnFinalize = [] { throw std::runtime_error("書けません"); };
    display_->Initialize(true);
    EXPECT_THROW(display_->Finalize(), std::runtime_error);
    EXPECT_FALSE(display_->Initialized());
    EXPECT_FALSE(display_->CanDraw());
    display_->Flip();  // harmless without a renderer
    // The throwing handler would otherwise strike again at the next finalise. An unset handler has
    // to be accepted as well.
    display_->OnFinalize = nullptr;
    display_->Initialize(false);  // a later initialise works again
    EXPECT_TRUE(display_->CanDraw());
}

TEST_P(SdlDisplayTest, LostSurfacesAreRestoredBlackWithTheRestoreHandlerAgain) {
    display_->Initialize(true);
    for (const Uint32 reset : {SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET}) {
        events_.clear();
        display_->BackSurface().Fill(Red);
        SDL_Event event{};
        event.type = reset;
        display_->HandleEvent(event);
        EXPECT_TRUE(display_->CanDraw());
        // Only the restore handler is raised, not the initialise one, so whatever has to be drawn
        // again after a loss belongs in the restore handler.
        EXPECT_EQ(events_, "R");
        EXPECT_EQ(display_->BackSurface().Pixel(0, 0), Black);
        EXPECT_TRUE(display_->CanDraw());  // restored once only
        EXPECT_EQ(events_, "R");
    }
    display_->BackSurface().SetPixel(0, 0, Lime);
    display_->Flip();  // the recreated renderer shows frames
    SDL_DisplayMode desktop;
    SDL_GetDesktopDisplayMode(0, &desktop);
    const int scale = std::min(desktop.w / 320, desktop.h / 240);
    EXPECT_EQ(WindowPixel((desktop.w - 320 * scale) / 2, (desktop.h - 240 * scale) / 2), Lime);
}

TEST_P(SdlDisplayTest, FullScreenShowsThePictureCentredAtTheLargestWholeScaleOnBlack) {
    display_->Initialize(true);
    SDL_Point size = WindowSize();
    // For a desktop of 1024 x 768 both quotients are 3, so the picture is 960 x 720 with borders
    // of 32 and 24.
    const int scale = std::min(size.x / 320, size.y / 240);
    // At scale 1 the first and last window pixel of a picture pixel are the same, and the checks
    // below could not tell that it was enlarged.
    ASSERT_GE(scale, 2);
    const int left = (size.x - 320 * scale) / 2;
    const int top = (size.y - 240 * scale) / 2;
    Surface& back = display_->BackSurface();
    back.Fill(Purple);
    back.SetPixel(0, 0, Red);
    back.SetPixel(319, 239, Blue);
    display_->Flip();
    EXPECT_EQ(WindowPixel(left, top), Red);
    EXPECT_EQ(WindowPixel(left + scale - 1, top + scale - 1), Red);
    EXPECT_EQ(WindowPixel(left + scale, top + scale), Purple);
    EXPECT_EQ(WindowPixel(left + 320 * scale - 1, top + 240 * scale - 1), Blue);
    if (left > 0) {
        EXPECT_EQ(WindowPixel(left - 1, top), Black);
    }
    if (top > 0) {
        EXPECT_EQ(WindowPixel(left, top - 1), Black);
    }

    display_->Initialize(false);
    display_->BackSurface().SetPixel(5, 7, Aqua);
    display_->Flip();
    // Picture and window coordinates agree only at a window factor of 1, that is on a desktop less
    // than 960 high; at factor 2 this pixel would start at (10, 14). Its black neighbour shows
    // that the purple picture did not outlive the change of mode.
    EXPECT_EQ(WindowPixel(5, 7), Aqua);
    EXPECT_EQ(WindowPixel(6, 7), Black);
}

TEST_P(SdlDisplayTest, EveryChangedPictureIsShownAndAnUnchangedOneIsNotRedrawn) {
    display_->Initialize(false);
    display_->BackSurface().SetPixel(10, 10, Red);
    display_->Flip();
    EXPECT_EQ(WindowPixel(10, 10), Red);
    // Something else draws on the window: an unchanged picture is not presented over it.
    SDL_Surface* window = SDL_GetWindowSurface(display_->Window());
    SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 255, 0));
    display_->Flip();
    EXPECT_EQ(WindowPixel(10, 10), Lime);
    // One pixel changed anywhere: the whole picture is shown again.
    display_->BackSurface().SetPixel(319, 239, Blue);
    // The changed pixel is the very last one, so a comparison that stopped even one pixel short
    // would leave the green standing.
    display_->Flip();
    EXPECT_EQ(WindowPixel(10, 10), Red);
    EXPECT_EQ(WindowPixel(319, 239), Blue);
    EXPECT_EQ(WindowPixel(0, 0), Black);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, SdlDisplayTest,
                         ::testing::Values(PresentPath::Surface, PresentPath::Renderer),
                         [](const ::testing::TestParamInfo<PresentPath>& path) {
                             // The returned word becomes part of each test's name, so it must be
                             // unique and made of characters GoogleTest accepts in names.
                             return path.param == PresentPath::Surface ? "Surface" : "Renderer";
                         });

// A RIFF WAVE file of `seconds` of 22050 Hz mono 8-bit silence.
std::vector<std::uint8_t> SilentWav(double seconds) {
    const std::uint32_t samples = static_cast<std::uint32_t>(22050 * seconds);
    // Unsigned 8-bit samples rest at 0x80, not 0. The first 44 bytes are overwritten by the header
    // below.
    std::vector<std::uint8_t> wav(44 + samples, 0x80);
    std::size_t at = 0;
    auto text = [&](std::string_view s) {
        for (const char c : s)
            wav[at++] = static_cast<std::uint8_t>(c);
    };
    // RIFF numbers are little-endian: 22050 is 0x5622, written as 22 56 00 00.
    auto number = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav[at++] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    text("RIFF");
    // The RIFF size leaves out the first 8 bytes, so it is the 44-byte header less 8 plus the
    // samples: 44136 for two seconds.
    number(36 + samples, 4);
    text("WAVEfmt ");
    number(16, 4);
    number(1, 2);  // PCM
    number(1, 2);  // mono
    number(22050, 4);
    // Bytes per second, equal to the sample rate because one mono 8-bit sample is one byte.
    number(22050, 4);
    number(1, 2);
    number(8, 2);
    text("data");
    number(samples, 4);
    return wav;
}

// Sets an environment variable for one scope: the sound tests choose their own audio driver
// rather than trust the harness (a real device would play the clips aloud).
class ScopedEnvironment {
  public:
    // The name is kept as a pointer and must outlive this object, as the literals passed here do.
    // The old value is copied, because setenv may invalidate what getenv returned.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* before = std::getenv(name)) {
            before_ = before;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        // A variable that was unset before is removed again, not left behind as an empty one.
        if (before_) {
            setenv(name_, before_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> before_;
};

TEST(SdlSoundTest, CopiesOverlapBeyondTheChannelsThereWereAndMissingClipsPlayNothing) {
    // Declared before the sound, so it is destroyed after it and the driver choice holds for the
    // sound's whole life.
    const ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    // Two seconds is long enough for the first copy to be still playing when the last one has
    // started and they are counted.
    const std::vector<std::uint8_t> clip = SilentWav(2.0);
    const std::vector<std::uint8_t> broken = {'n', 'o', 't', ' ', 'w', 'a', 'v', 'e'};
    // The spans only refer to the two vectors, which therefore have to stay alive and unchanged
    // while the spans are used.
    const std::vector<std::span<const std::uint8_t>> clips = {clip, broken};
    SdlSound sound(clips);
    EXPECT_FALSE(sound.Initialized());  // nothing is opened before it is asked for
    sound.Open();
    ASSERT_TRUE(sound.Initialized());
    const int channels = sound.Channels();
    sound.Play(1);   // undecodable
    sound.Play(2);   // beyond the clips given
    sound.Play(-1);  // no cue
    EXPECT_EQ(sound.Playing(), 0);
    // If opening gave 8 channels, this starts 24 copies. None may be dropped or cut off, so the
    // channels have to grow to at least 24.
    for (int i = 0; i < channels * 3; ++i) {
        sound.Play(0);
    }
    EXPECT_EQ(sound.Playing(), channels * 3);
    EXPECT_GE(sound.Channels(), channels * 3);
}

TEST(SdlSoundTest, WithoutADeviceTheServiceStaysUninitialisedAndSilent) {
    // SDL knows no driver of this name, so opening the audio fails even on a machine that has a
    // sound device.
    const ScopedEnvironment driver("SDL_AUDIODRIVER", "no-such-driver");
    const std::vector<std::uint8_t> clip = SilentWav(0.1);
    const std::vector<std::span<const std::uint8_t>> clips = {clip};
    SdlSound sound(clips);
    sound.Open();
    EXPECT_FALSE(sound.Initialized());
    // Playing after a failed open must do nothing; no channel may come into being because of it.
    sound.Play(0);
    EXPECT_EQ(sound.Channels(), 0);
}

}  // namespace
}  // namespace pokoran::platform
