#include "platform/sdl_sound.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstring>

namespace pokoran::platform {

namespace {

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

// The samples of WAV file `wav` at the device's rate, format and channels, converted by SDL as
// a mixer would; empty when the bytes are no WAV SDL reads.
std::vector<std::int16_t> DecodeClip(std::span<const std::uint8_t> wav) {
    SDL_RWops* bytes = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
    if (bytes == nullptr) {
        return {};
    }
    SDL_AudioSpec clip;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    const bool loaded = SDL_LoadWAV_RW(bytes, 0, &clip, &buffer, &length) != nullptr;
    SDL_RWclose(bytes);
    if (!loaded) {
        return {};
    }
    SDL_AudioCVT conversion;
    std::vector<std::int16_t> samples;
    if (SDL_BuildAudioCVT(&conversion, clip.format, clip.channels, clip.freq, AUDIO_S16SYS,
                          SdlSound::OutputChannels, SdlSound::OutputRate) >= 0) {
        std::vector<Uint8> converted(static_cast<std::size_t>(length) * conversion.len_mult);
        std::memcpy(converted.data(), buffer, length);
        conversion.buf = converted.data();
        conversion.len = static_cast<int>(length);
        if (SDL_ConvertAudio(&conversion) == 0) {
            samples.resize(static_cast<std::size_t>(conversion.len_cvt) / sizeof(std::int16_t));
            std::memcpy(samples.data(), converted.data(), samples.size() * sizeof(std::int16_t));
        }
    }
    SDL_FreeWAV(buffer);
    return samples;
}

// Holds the device's callback off the mixer for a scope.
class DeviceLock {
  public:
    explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) {
        SDL_LockAudioDevice(device_);
    }
    ~DeviceLock() { SDL_UnlockAudioDevice(device_); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

  private:
    SDL_AudioDeviceID device_;
};

}  // namespace

SdlSound::SdlSound(std::span<const std::span<const std::uint8_t>> clips, int bufferFrames)
    : clips_(clips.begin(), clips.end()), bufferFrames_(bufferFrames) {}

void SdlSound::Open() {
    if (opened_) {
        return;
    }
    opened_ = true;
    const QuietAlsa quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = OutputRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = OutputChannels;
    wanted.samples = static_cast<Uint16>(bufferFrames_);
    wanted.callback = &SdlSound::Fill;
    wanted.userdata = this;
    // Nothing may change: SDL converts to whatever the device takes.
    SDL_AudioSpec obtained;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        // The audio subsystem stays up: taking it down waits for SDL's device-watching thread
        // (about 100 ms), which would stall the game. SDL_Quit ends it at exit.
        return;
    }
    // The device opens paused: the clips are decoded only when there is one to play them on.
    for (const std::span<const std::uint8_t> clip : clips_) {
        mixer_.AddClip(DecodeClip(clip));
    }
    SDL_PauseAudioDevice(device_, 0);
    initialized_ = true;
}

SdlSound::~SdlSound() {
    if (!initialized_) {
        return;
    }
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSound::Fill(void* self, std::uint8_t* stream, int bytes) {
    auto& sound = *static_cast<SdlSound*>(self);
    sound.mixer_.Mix({reinterpret_cast<std::int16_t*>(stream),
                      static_cast<std::size_t>(bytes) / sizeof(std::int16_t)});
}

void SdlSound::Play(int item) {
    if (!initialized_) {
        return;
    }
    const DeviceLock lock(device_);
    mixer_.Play(item);
}

int SdlSound::Channels() const {
    if (!initialized_) {
        return 0;
    }
    const DeviceLock lock(device_);
    return mixer_.Voices();
}

int SdlSound::Playing() const {
    if (!initialized_) {
        return 0;
    }
    const DeviceLock lock(device_);
    return mixer_.Playing();
}

}  // namespace pokoran::platform
