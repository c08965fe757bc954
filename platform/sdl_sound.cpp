#include "platform/sdl_sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <cstdio>
#include <optional>

namespace pokoran::platform {

namespace {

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

template <typename Function>
bool LookUp(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace

// SDL2_mixer's entry points, looked up at run time. The library and the codec libraries it
// brings (a few dozen) would otherwise be loaded before main, on the way to the first frame.
struct MixerLibrary {
    decltype(&Mix_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&Mix_AllocateChannels) AllocateChannels = nullptr;
    decltype(&Mix_LoadWAV_RW) LoadWAV_RW = nullptr;
    decltype(&Mix_FreeChunk) FreeChunk = nullptr;
    decltype(&Mix_PlayChannelTimed) PlayChannelTimed = nullptr;
    decltype(&Mix_Playing) Playing = nullptr;
    decltype(&Mix_HaltChannel) HaltChannel = nullptr;
    decltype(&Mix_CloseAudio) CloseAudio = nullptr;
};

namespace {

std::optional<MixerLibrary> TryLoadMixer() {
    void* library = dlopen(POKORAN_MIXER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    MixerLibrary mixer;
    if (library != nullptr && LookUp(library, "Mix_OpenAudioDevice", mixer.OpenAudioDevice) &&
        LookUp(library, "Mix_AllocateChannels", mixer.AllocateChannels) &&
        LookUp(library, "Mix_LoadWAV_RW", mixer.LoadWAV_RW) &&
        LookUp(library, "Mix_FreeChunk", mixer.FreeChunk) &&
        LookUp(library, "Mix_PlayChannelTimed", mixer.PlayChannelTimed) &&
        LookUp(library, "Mix_Playing", mixer.Playing) &&
        LookUp(library, "Mix_HaltChannel", mixer.HaltChannel) &&
        LookUp(library, "Mix_CloseAudio", mixer.CloseAudio)) {
        return mixer;
    }
    // A missing library is an installation fault, unlike a missing device: worth a line.
    const char* reason = dlerror();
    std::fprintf(stderr, "pokoran: no sound: %s\n",
                 reason != nullptr ? reason : "cannot load " POKORAN_MIXER_LIBRARY);
    return std::nullopt;
}

// Loaded once and kept for the life of the process, as SDL keeps its own back ends: not every
// codec library behind the mixer survives being unloaded.
const MixerLibrary* LoadMixer() {
    static const std::optional<MixerLibrary> loaded = TryLoadMixer();
    return loaded ? &*loaded : nullptr;
}

}  // namespace

SdlSound::SdlSound(std::span<const std::span<const std::uint8_t>> clips, int bufferFrames)
    : clips_(clips.begin(), clips.end()), bufferFrames_(bufferFrames) {}

void SdlSound::Open() {
    if (opened_) {
        return;
    }
    opened_ = true;
    mixer_ = LoadMixer();
    if (mixer_ == nullptr) {
        return;
    }
    const QuietAlsa quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return;
    }
    if (mixer_->OpenAudioDevice(OutputRate, AUDIO_S16SYS, OutputChannels, bufferFrames_, nullptr,
                                0) != 0) {
        // The audio subsystem stays up: taking it down waits for SDL's device-watching thread
        // (about 100 ms), which would stall the game. SDL_Quit ends it at exit.
        return;
    }
    mixer_->AllocateChannels(FirstMixerChannels);
    for (const std::span<const std::uint8_t> clip : clips_) {
        // Closed here rather than by the loader, which leaks it when the bytes are no WAV.
        SDL_RWops* bytes = SDL_RWFromConstMem(clip.data(), static_cast<int>(clip.size()));
        chunks_.push_back(bytes != nullptr ? mixer_->LoadWAV_RW(bytes, 0) : nullptr);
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
    mixer_->HaltChannel(-1);
    for (Mix_Chunk* chunk : chunks_) {
        if (chunk != nullptr) {
            mixer_->FreeChunk(chunk);
        }
    }
    mixer_->CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSound::Play(int item) {
    if (!initialized_ || item < 0 || item >= static_cast<int>(chunks_.size()) ||
        chunks_[item] == nullptr) {
        return;
    }
    if (mixer_->PlayChannelTimed(-1, chunks_[item], 0, -1) < 0) {
        mixer_->AllocateChannels(Channels() * 2);
        mixer_->PlayChannelTimed(-1, chunks_[item], 0, -1);
    }
}

int SdlSound::Channels() const {
    return initialized_ ? mixer_->AllocateChannels(-1) : 0;
}

int SdlSound::Playing() const {
    return initialized_ ? mixer_->Playing(-1) : 0;
}

}  // namespace pokoran::platform
