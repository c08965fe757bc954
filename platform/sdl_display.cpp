#include "platform/sdl_display.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "platform/sdl_message_box.h"

namespace pokoran::platform {

namespace {

// How long a window given back its place keeps it against the window manager's first moves.
constexpr Uint32 PlaceSettleMs = 1000;

PlayerError DisplayError(const std::string& what) {
    return PlayerError("画面を初期化できません (" + what + ")",
                       "cannot initialise the display (" + VideoDeviceName() + "): " + what);
}

#ifdef POKORAN_FIRST_FRAME_TRACE
// Built only for measuring start-up: the wall-clock time of the first frame shown.
void TraceFirstFrame() {
    static bool traced = false;
    if (traced) {
        return;
    }
    traced = true;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::fprintf(
        stderr, "pokoran: first frame shown at %lld us\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
}
#endif

}  // namespace

SdlDisplay::SdlDisplay(std::unique_ptr<TextCanvas> canvas, PresentPath path)
    : canvas_(std::move(canvas)), path_(path) {
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string_view driverName = driver != nullptr ? driver : "";
    noWindowSystem_ = driverName == "dummy" || driverName == "offscreen";
    if (path_ == PresentPath::Surface) {
        // Otherwise SDL may put a GL texture behind the window surface and load OpenGL anyway.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_RESIZABLE;
    window_ = SDL_CreateWindow("ポコラン", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               ScreenWidth, ScreenHeight, flags | WindowFlagsFor(path_));
    if (window_ == nullptr) {
        window_ = SDL_CreateWindow("ポコラン", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   ScreenWidth, ScreenHeight, flags);
    }
    if (window_ == nullptr) {
        const std::string reason = SDL_GetError();
        throw PlayerError("ウィンドウを作成できません (" + reason + ")",
                          "cannot create the window (" + VideoDeviceName() + "): " + reason);
    }
    presenter_ = MakePresenter(path_, window_);
    fullScreen_ = true;
}

SdlDisplay::~SdlDisplay() {
    SetMessageBoxParent(nullptr);
    presenter_.reset();
    SDL_DestroyWindow(window_);
}

void SdlDisplay::SetIcon(const Surface& picture, std::span<const std::uint8_t> opacity) {
    if (opacity.size() != picture.Pixels().size()) {
        return;
    }
    // Square, as task bars expect: the picture centred, the rest transparent.
    const int side = std::max(picture.Width(), picture.Height());
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ABGR8888);
    if (icon == nullptr) {
        return;
    }
    SDL_FillRect(icon, nullptr, 0);
    // 0x00BBGGRR with the alpha byte on top is ABGR8888.
    const int left = (side - picture.Width()) / 2;
    const int top = (side - picture.Height()) / 2;
    auto* out = static_cast<Uint32*>(icon->pixels);
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            const Uint32 alpha = opacity[static_cast<std::size_t>(y) * picture.Width() + x];
            out[(top + y) * (icon->pitch / 4) + left + x] = picture.Pixel(x, y) | alpha << 24;
        }
    }
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
}

void SdlDisplay::ApplyWindowMode(bool fullScreen) {
    if (fullScreen) {
        if (windowShown_ && !fullScreen_) {
            Placement placement;
            SDL_GetWindowPosition(window_, &placement.X, &placement.Y);
            SDL_GetWindowSize(window_, &placement.Width, &placement.Height);
            placement.Maximised = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
            savedPlacement_ = placement;
        }
        SDL_ShowCursor(SDL_DISABLE);
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            throw DisplayError(SDL_GetError());
        }
    } else {
        if (SDL_SetWindowFullscreen(window_, 0) != 0) {
            throw DisplayError(SDL_GetError());
        }
        SDL_ShowCursor(SDL_ENABLE);
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowResizable(window_, SDL_TRUE);
        SDL_SetWindowMinimumSize(window_, ScreenWidth, ScreenHeight);
        if (savedPlacement_) {
            SDL_SetWindowSize(window_, savedPlacement_->Width, savedPlacement_->Height);
            SDL_SetWindowPosition(window_, savedPlacement_->X, savedPlacement_->Y);
            if (savedPlacement_->Maximised) {
                SDL_MaximizeWindow(window_);
            } else {
                pendingPlace_ = PendingPlace{{savedPlacement_->X, savedPlacement_->Y},
                                             SDL_GetTicks() + PlaceSettleMs};
            }
            savedPlacement_.reset();
        } else {
            const SDL_Point size = OpeningWindowSize();
            SDL_SetWindowSize(window_, size.x, size.y);
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }
    fullScreen_ = fullScreen;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    windowShown_ = true;
    SetMessageBoxParent(window_);
}

SDL_Point SdlDisplay::OpeningWindowSize() const {
    SDL_DisplayMode desktop{};
    const int screen = std::max(0, SDL_GetWindowDisplayIndex(window_));
    const int factor = SDL_GetDesktopDisplayMode(screen, &desktop) == 0
                           ? std::max(1, desktop.h / 2 / ScreenHeight)
                           : 1;
    return {ScreenWidth * factor, ScreenHeight * factor};
}

void SdlDisplay::Open(bool fullScreen) {
    ApplyWindowMode(fullScreen);
    if (std::optional<std::string> failure = presenter_->Open()) {
        throw DisplayError(*failure);
    }
    deviceLost_ = false;
    framePresented_ = false;
    pacer_.Reset();
}

void SdlDisplay::Close() {
    presenter_->Close();
}

bool SdlDisplay::Restore() {
    if (deviceLost_) {
        presenter_->Close();
        if (presenter_->Open().has_value()) {
            // Still no device: try again on a later tick without spinning the CPU.
            SDL_Delay(100);
            return false;
        }
        deviceLost_ = false;
        framePresented_ = false;
    }
    return true;
}

void SdlDisplay::Flip() {
    if (!presenter_->Opened()) {
        return;
    }
    // A picture the same as the one on screen is not presented again: the tick still waits
    // its turn, but an idle game (most of play) costs next to nothing to show.
    const bool changed = !framePresented_ || back_.Pixels() != presented_.Pixels();
    if (changed) {
        presented_ = back_;
        presenter_->Load(presented_);
    }
    std::this_thread::sleep_until(pacer_.NextFlip());
    if (changed) {
        presenter_->Show(false);
    }
    pacer_.Flipped(FlipPacer::Clock::now());
    framePresented_ = true;
#ifdef POKORAN_FIRST_FRAME_TRACE
    TraceFirstFrame();
#endif
}

void SdlDisplay::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_RENDER_DEVICE_RESET:
            deviceLost_ = true;
            MarkSurfacesLost();
            break;
        case SDL_RENDER_TARGETS_RESET:
            MarkSurfacesLost();
            break;
        case SDL_WINDOWEVENT:
            // Unchanged pictures are not presented again, and a frozen game presents none:
            // a window uncovered, shown again or resized gets the last picture at once.
            switch (event.window.event) {
                case SDL_WINDOWEVENT_MOVED:
                    if (pendingPlace_) {
                        const SDL_Point place = pendingPlace_->Place;
                        if ((place.x == event.window.data1 && place.y == event.window.data2) ||
                            SDL_TICKS_PASSED(SDL_GetTicks(), pendingPlace_->Until) || fullScreen_) {
                            pendingPlace_.reset();
                        } else {
                            SDL_SetWindowPosition(window_, place.x, place.y);
                        }
                    }
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    if (presenter_->Opened() && framePresented_ && !deviceLost_) {
                        presenter_->Show(true);
                    }
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

bool SdlDisplay::Raise() {
    if (noWindowSystem_ || !windowShown_) {
        return false;
    }
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) {
        SDL_RestoreWindow(window_);
    }
    SDL_RaiseWindow(window_);
    return true;
}

bool SdlDisplay::Active() const {
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if ((flags & SDL_WINDOW_MINIMIZED) != 0) {
        return false;
    }
    return noWindowSystem_ || (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
}

}  // namespace pokoran::platform
