/*
 * Gives the back surface two ways onto a window behind one interface, and MakePresenter picks
 * between them by path. One path uploads the picture to a texture and lets SDL scale it; the other
 * scales it here into the window's own surface. With either, Open has to succeed before Load, and
 * Load has to run before Show, which puts on screen what Load prepared. Both borrow the window and
 * leave it alive when they close.
 */
#include "platform/sdl_presenters.h"

#include "platform/scale_blit.h"
#include "platform/services.h"

namespace pokoran::platform {

namespace {

// SDL's renderer: a streaming texture drawn at a whole scale, presented with vsync.
class RendererPresenter final : public Presenter {
  public:
    // SDL reads this hint when a texture is created, so it has to be set before Open.
    explicit RendererPresenter(SDL_Window* window) : window_(window) {
        // Nearest-neighbour scaling keeps the pixels square and sharp at every whole factor.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    }
    ~RendererPresenter() override { Close(); }

    std::optional<std::string> Open() override {
        // With vsync, SDL_RenderPresent can wait for the display's refresh. The software fallback
        // below asks for no vsync.
        renderer_ =
            SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (renderer_ == nullptr) {
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        }
        if (renderer_ == nullptr) {
            return std::string(SDL_GetError());
        }
        // Drawing is now in picture coordinates, and SDL scales and centres it: in a 1920 x 1080
        // window the factor is 4, giving 1280 x 960 at (320, 60).
        if (SDL_RenderSetLogicalSize(renderer_, ScreenWidth, ScreenHeight) != 0 ||
            SDL_RenderSetIntegerScale(renderer_, SDL_TRUE) != 0) {
            // The reason is copied before Close, whose SDL calls could replace the message.
            std::string reason = SDL_GetError();
            Close();
            return reason;
        }
        // 0x00BBGGRR words are exactly XBGR8888, so the back surface uploads as it is.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_XBGR8888,
                                     SDL_TEXTUREACCESS_STREAMING, ScreenWidth, ScreenHeight);
        if (texture_ == nullptr) {
            std::string reason = SDL_GetError();
            Close();
            return reason;
        }
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
        return std::nullopt;
    }
    // The texture goes first, because destroying a renderer also frees its textures. Resetting
    // both pointers lets this run again harmlessly, as when the destructor follows a failed Open
    // or an earlier Close.
    void Close() override {
        if (texture_ != nullptr) {
            SDL_DestroyTexture(texture_);
            texture_ = nullptr;
        }
        if (renderer_ != nullptr) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
    }
    bool Opened() const override { return renderer_ != nullptr; }
    // The last argument is the length of a row in bytes, not pixels. SDL copies the pixels during
    // the call, so `picture` is not needed afterwards.
    void Load(const Surface& picture) override {
        SDL_UpdateTexture(texture_, nullptr, picture.Pixels().data(),
                          picture.Width() * static_cast<int>(sizeof(Colour)));
    }
    // The flag makes no difference here: a presented back buffer can't be relied on to keep its
    // content, so each call clears the window to black and draws the texture again.
    void Show(bool) override {
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

  private:
    SDL_Window* window_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
};

// The window's own pixels, scaled here: no OpenGL, and only the picture's rectangle is sent
// to the window system when the rest is already black.
class WindowSurfacePresenter final : public Presenter {
  public:
    explicit WindowSurfacePresenter(SDL_Window* window) : window_(window) {}

    // Being able to get the window's surface is the whole test; the pointer is fetched again at
    // each use.
    std::optional<std::string> Open() override {
        if (Target() == nullptr) {
            return std::string(SDL_GetError());
        }
        opened_ = true;
        return std::nullopt;
    }
    // The surface belongs to the window, so it is forgotten, not freed. With the pointer null, the
    // next Target call treats whatever it gets as new and has the black repainted.
    void Close() override {
        opened_ = false;
        surface_ = nullptr;
    }
    bool Opened() const override { return opened_; }

    void Load(const Surface& picture) override {
        // Only the address is kept, since Show may draw the picture again. The surface must
        // therefore outlive the last Show that follows.
        picture_ = &picture;
        if (SDL_Surface* target = Target()) {
            Draw(*target);
        }
    }

    void Show(bool whole) override {
        SDL_Surface* target = Target();
        if (target == nullptr || picture_ == nullptr) {
            return;
        }
        // Clearing the flag first makes Draw fill the entire window before the picture goes on,
        // and also selects the full update below.
        if (whole) {
            blackAround_ = false;
            Draw(*target);
        }
        // After a resize the first Show sends the whole window, so the black border arrives too.
        // Later ones send just the rectangle Draw left in shown_, until the window is resized or
        // `whole` is asked for.
        if (blackAround_ && !newSurface_) {
            SDL_UpdateWindowSurfaceRects(window_, &shown_, 1);
        } else {
            SDL_UpdateWindowSurface(window_);
        }
        blackAround_ = true;
        newSurface_ = false;
    }

  private:
    // The window's surface, fetched again after the window changed size.
    SDL_Surface* Target() {
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        // The size is compared as well as the address, because a new surface may be allocated
        // where the old one was.
        if (target != surface_ ||
            (target != nullptr && (target->w != width_ || target->h != height_))) {
            surface_ = target;
            blackAround_ = false;
            newSurface_ = true;
            if (target != nullptr) {
                width_ = target->w;
                height_ = target->h;
            }
        }
        return target;
    }

    // Scales the picture into the middle of the surface and records its place in shown_, which
    // Show uses for the partial update.
    void Draw(SDL_Surface& target) {
        if (picture_ == nullptr) {
            return;
        }
        if (!blackAround_) {
            SDL_FillRect(&target, nullptr, SDL_MapRGB(target.format, 0, 0, 0));
        }
        // For a 1000 x 700 window the factor is 2: the picture takes 640 x 480 at (180, 110).
        const int factor = WholeScale(target.w, target.h, picture_->Width(), picture_->Height());
        shown_ = {(target.w - picture_->Width() * factor) / 2,
                  (target.h - picture_->Height() * factor) / 2, picture_->Width() * factor,
                  picture_->Height() * factor};
        // Four-byte pixels are written directly, with the channel shifts taken from the window's
        // format so that red and blue land where it expects them.
        if (target.format->BytesPerPixel == 4) {
            SDL_LockSurface(&target);
            ScaleNearest(*picture_, factor,
                         {static_cast<std::uint32_t*>(target.pixels),
                          target.pitch,
                          target.w,
                          target.h,
                          {target.format->Rshift, target.format->Gshift, target.format->Bshift}},
                         shown_.x, shown_.y);
            SDL_UnlockSurface(&target);
            return;
        }
        // A window of another depth: scale into 32 bits, then let SDL convert.
        SDL_Surface* staging =
            SDL_CreateRGBSurfaceWithFormat(0, shown_.w, shown_.h, 32, SDL_PIXELFORMAT_XBGR8888);
        if (staging == nullptr) {
            return;
        }
        // These shifts put red in the lowest byte, matching the XBGR8888 format the staging
        // surface was created with.
        ScaleNearest(*picture_, factor,
                     {static_cast<std::uint32_t*>(staging->pixels),
                      staging->pitch,
                      staging->w,
                      staging->h,
                      {0, 8, 16}},
                     0, 0);
        // SDL_BlitSurface writes the clipped rectangle back into its argument, so a copy is passed
        // to keep shown_ intact.
        SDL_Rect at = shown_;
        SDL_BlitSurface(staging, nullptr, &target, &at);
        SDL_FreeSurface(staging);
    }

    SDL_Window* window_;
    SDL_Surface* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    const Surface* picture_ = nullptr;
    SDL_Rect shown_{};
    bool opened_ = false;
    bool blackAround_ = false;  // the window outside the picture is known to be black
    bool newSurface_ = true;
};

}  // namespace

Uint32 WindowFlagsFor(PresentPath path) {
    // The GL flag up front for the renderer: a GL renderer on a plain window would make SDL
    // recreate the window at every initialise.
    return path == PresentPath::Renderer ? SDL_WINDOW_OPENGL : 0;
}

// `path` should be the one given to WindowFlagsFor when `window` was created.
std::unique_ptr<Presenter> MakePresenter(PresentPath path, SDL_Window* window) {
    if (path == PresentPath::Renderer) {
        return std::make_unique<RendererPresenter>(window);
    }
    return std::make_unique<WindowSurfacePresenter>(window);
}

}  // namespace pokoran::platform
