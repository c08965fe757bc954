#include "platform/sdl_display.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "platform/sdl_message_box.h"

namespace pokoran::platform {

namespace {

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

SdlDisplay::SdlDisplay(std::unique_ptr<TextCanvas> canvas) : canvas_(std::move(canvas)) {
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string_view driverName = driver != nullptr ? driver : "";
    noWindowSystem_ = driverName == "dummy" || driverName == "offscreen";
    // Nearest-neighbour scaling keeps the pixels square and sharp at every whole factor.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // The GL flag up front: a GL renderer on a plain window would make SDL recreate the window
    // at every initialise. Without GL the software renderer needs no such flag.
    const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("ポコラン", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               ScreenWidth, ScreenHeight, flags | SDL_WINDOW_OPENGL);
    if (window_ == nullptr) {
        window_ = SDL_CreateWindow("ポコラン", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   ScreenWidth, ScreenHeight, flags);
    }
    if (window_ == nullptr) {
        const std::string reason = SDL_GetError();
        throw PlayerError("ウィンドウを作成できません (" + reason + ")",
                          "cannot create the window (" + VideoDeviceName() + "): " + reason);
    }
    fullScreen_ = true;
}

SdlDisplay::~SdlDisplay() {
    SetMessageBoxParent(nullptr);
    DestroyRenderer();
    SDL_DestroyWindow(window_);
}

void SdlDisplay::ApplyWindowMode(bool fullScreen) {
    if (fullScreen) {
        if (windowShown_ && !fullScreen_) {
            Placement placement;
            SDL_GetWindowPosition(window_, &placement.X, &placement.Y);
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
        SDL_SetWindowSize(window_, ScreenWidth, ScreenHeight);
        if (savedPlacement_) {
            SDL_SetWindowPosition(window_, savedPlacement_->X, savedPlacement_->Y);
            savedPlacement_.reset();
        } else {
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }
    fullScreen_ = fullScreen;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    windowShown_ = true;
    SetMessageBoxParent(window_);
}

std::optional<std::string> SdlDisplay::CreateRenderer() {
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) {
        return std::string(SDL_GetError());
    }
    if (SDL_RenderSetLogicalSize(renderer_, ScreenWidth, ScreenHeight) != 0 ||
        SDL_RenderSetIntegerScale(renderer_, SDL_TRUE) != 0) {
        std::string reason = SDL_GetError();
        DestroyRenderer();
        return reason;
    }
    // 0x00BBGGRR words are exactly XBGR8888, so the back surface uploads without conversion.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_XBGR8888, SDL_TEXTUREACCESS_STREAMING,
                                 ScreenWidth, ScreenHeight);
    if (texture_ == nullptr) {
        std::string reason = SDL_GetError();
        DestroyRenderer();
        return reason;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    framePresented_ = false;
    pacer_.Reset();
    return std::nullopt;
}

void SdlDisplay::DestroyRenderer() {
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
}

void SdlDisplay::Initialize(bool fullScreen) {
    Finalize();
    ApplyWindowMode(fullScreen);
    if (std::optional<std::string> failure = CreateRenderer()) {
        throw DisplayError(*failure);
    }
    back_.Fill(Black);
    lost_ = false;
    deviceLost_ = false;
    initialized_ = true;
    if (OnInitialize) {
        OnInitialize();
    }
    if (OnRestoreSurface) {
        OnRestoreSurface();
    }
}

void SdlDisplay::Finalize() {
    if (!initialized_) {
        return;
    }
    initialized_ = false;
    // The handler releases what it made on this display before the renderer goes.
    try {
        if (OnFinalize) {
            OnFinalize();
        }
    } catch (...) {
        DestroyRenderer();
        throw;
    }
    DestroyRenderer();
}

bool SdlDisplay::CanDraw() {
    if (!initialized_) {
        return false;
    }
    if (lost_) {
        if (deviceLost_) {
            DestroyRenderer();
            if (CreateRenderer().has_value()) {
                // Still no device: try again on a later tick without spinning the CPU.
                SDL_Delay(100);
                return false;
            }
            deviceLost_ = false;
        }
        lost_ = false;
        back_.Fill(Black);
        if (OnRestoreSurface) {
            OnRestoreSurface();
        }
    }
    return true;
}

void SdlDisplay::Present() {
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

void SdlDisplay::Flip() {
    if (renderer_ == nullptr) {
        return;
    }
    // A picture the same as the one on screen is not presented again: the tick still waits
    // its turn, but an idle game (most of play) costs next to nothing to show.
    const bool changed = !framePresented_ || back_.Pixels() != presented_.Pixels();
    if (changed) {
        SDL_UpdateTexture(texture_, nullptr, back_.Pixels().data(),
                          ScreenWidth * static_cast<int>(sizeof(Colour)));
        presented_ = back_;
    }
    std::this_thread::sleep_until(pacer_.NextFlip());
    if (changed) {
        Present();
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
            lost_ = true;
            break;
        case SDL_RENDER_TARGETS_RESET:
            lost_ = true;
            break;
        case SDL_WINDOWEVENT:
            // Unchanged pictures are not presented again, and a frozen game presents none:
            // a window uncovered, shown again or resized gets the last picture at once.
            switch (event.window.event) {
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    if (renderer_ != nullptr && framePresented_ && !lost_) {
                        Present();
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

bool SdlDisplay::Active() const {
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if ((flags & SDL_WINDOW_MINIMIZED) != 0) {
        return false;
    }
    return noWindowSystem_ || (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
}

}  // namespace pokoran::platform
