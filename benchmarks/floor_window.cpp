// The floor the game is measured against: the least a program can do to show a changing
// 320 x 240 picture at 60 frames a second in the same window: the window's own surface, a plain
// nearest-neighbour enlargement by the largest whole factor, no OpenGL. Escape quits, Alt+F2
// switches between full screen and a 320 x 240 window; the first frame's time goes to stderr.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

int main() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("ポコラン", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320, 240,
                         SDL_WINDOW_FULLSCREEN_DESKTOP);
    std::vector<std::uint32_t> picture(320 * 240);
    using Clock = std::chrono::steady_clock;
    Clock::time_point next = Clock::now();
    bool full = true;
    for (int frame = 0;; ++frame) {
        for (SDL_Event event; SDL_PollEvent(&event) == 1;) {
            if (event.type == SDL_QUIT ||
                (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) {
                SDL_Quit();
                return 0;
            }
            if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F2 &&
                (event.key.keysym.mod & KMOD_ALT) != 0) {
                full = !full;
                SDL_SetWindowFullscreen(window, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                SDL_SetWindowSize(window, 320, 240);
            }
        }
        for (int i = 0; i < 320 * 240; ++i) {  // a moving picture: every frame is new
            picture[i] = static_cast<std::uint32_t>((i + frame) * 2654435761u);
        }
        SDL_Surface* target = SDL_GetWindowSurface(window);
        const int k = std::max(1, std::min(target->w / 320, target->h / 240));
        const int left = (target->w - 320 * k) / 2, top = (target->h - 240 * k) / 2;
        // One enlarged row per picture row, then plain copies of it for the other k - 1.
        for (int y = 0; y < 240 && top + y * k + k <= target->h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(target->pixels) +
                                                         (top + y * k) * target->pitch) +
                        left;
            for (int x = 0; x < 320; ++x) {
                std::fill_n(row + x * k, k, picture[y * 320 + x]);
            }
            for (int copy = 1; copy < k; ++copy) {
                std::memcpy(reinterpret_cast<char*>(row) + copy * target->pitch, row, 320 * k * 4);
            }
        }
        SDL_Rect shown{left, top, 320 * k, 240 * k};
        std::this_thread::sleep_until(next);
        SDL_UpdateWindowSurfaceRects(window, &shown, 1);
        next += std::chrono::nanoseconds(16'666'667);
        if (frame == 0) {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::fprintf(stderr, "first frame shown at %lld us\n",
                         static_cast<long long>(
                             std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
        }
    }
}
