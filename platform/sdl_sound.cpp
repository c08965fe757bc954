#include "platform/sdl_sound.h"

#include <SDL.h>
#include <dlfcn.h>

namespace pokoran::platform {

namespace {

// The clips' own format: the mixer then loads them without resampling, and any conversion the
// device needs happens as it plays (SDL's stream, asked to change nothing).
constexpr int OutputRate = 22050;
constexpr int OutputChannels = 1;
// About 23 ms: short enough for a cue to land on its frame, long enough not to crackle on a
// busy desktop's sound server.
constexpr int OutputBufferFrames = 512;
constexpr int FirstMixerChannels = 8;

// While it lives, ALSA's library keeps its complaints to itself: on a machine without a sound
// card it prints a dozen lines about card 0 when SDL probes it, and a missing device is meant
// to be silent. SDL loads the library at run time, so it is looked up the same way here (the
// same loaded copy); without it there is nothing to quiet.
class QuietAlsa {
  public:
    QuietAlsa() {
        library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library_ != nullptr) {
            setHandler_ =
                reinterpret_cast<SetHandler>(dlsym(library_, "snd_lib_error_set_handler"));
        }
        if (setHandler_ != nullptr) {
            setHandler_(&Ignore);
        }
    }
    ~QuietAlsa() {
        if (setHandler_ != nullptr) {
            setHandler_(nullptr);  // ALSA's own handler again
        }
        if (library_ != nullptr) {
            dlclose(library_);
        }
    }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

  private:
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    static void Ignore(const char*, int, const char*, int, const char*, ...) {}

    void* library_ = nullptr;
    SetHandler setHandler_ = nullptr;
};

}  // namespace

SdlSound::SdlSound(std::span<const std::span<const std::uint8_t>> clips) {
    const QuietAlsa quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return;
    }
    if (Mix_OpenAudioDevice(OutputRate, AUDIO_S16SYS, OutputChannels, OutputBufferFrames, nullptr,
                            0) != 0) {
        // The audio subsystem stays up: taking it down waits for SDL's device-watching thread
        // (about 100 ms), which would hold up the first frame. SDL_Quit ends it at exit.
        return;
    }
    Mix_AllocateChannels(FirstMixerChannels);
    for (const std::span<const std::uint8_t> clip : clips) {
        // Closed here rather than by the loader, which leaks it when the bytes are no WAV.
        SDL_RWops* bytes = SDL_RWFromConstMem(clip.data(), static_cast<int>(clip.size()));
        chunks_.push_back(bytes != nullptr ? Mix_LoadWAV_RW(bytes, 0) : nullptr);
        if (bytes != nullptr) {
            SDL_RWclose(bytes);
        }
    }
    initialized_ = true;
}

SdlSound::~SdlSound() {
    if (!initialized_) {
        return;
    }
    Mix_HaltChannel(-1);
    for (Mix_Chunk* chunk : chunks_) {
        if (chunk != nullptr) {
            Mix_FreeChunk(chunk);
        }
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSound::Play(int item) {
    if (!initialized_ || item < 0 || item >= static_cast<int>(chunks_.size()) ||
        chunks_[item] == nullptr) {
        return;
    }
    if (Mix_PlayChannel(-1, chunks_[item], 0) < 0) {
        Mix_AllocateChannels(Channels() * 2);
        Mix_PlayChannel(-1, chunks_[item], 0);
    }
}

int SdlSound::Channels() const {
    return initialized_ ? Mix_AllocateChannels(-1) : 0;
}

}  // namespace pokoran::platform
