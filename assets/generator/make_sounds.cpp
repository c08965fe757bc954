// Synthesises the game's eleven sound clips and writes them as PCM WAV files, mono 22050 Hz:
// items 0-7 8-bit unsigned, items 8-10 (the reel-stop voices) 16-bit signed. The voices are
// spoken by espeak-ng's Japanese voice and trimmed and fitted with sox; everything else is
// made here from oscillators, noise and envelopes. Run by `make assets`.
//
// make_sounds <output dir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "little_endian.h"

namespace pokoran::assetgen {
namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
using Clip = std::vector<double>;

std::mt19937 rng(19980401);  // fixed: regenerating gives the same files

int At(double seconds) {
    return static_cast<int>(std::lround(seconds * kRate));
}
double Hz(int midiNote) {
    return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0);
}
double Noise() {
    return std::uniform_real_distribution<double>(-1, 1)(rng);
}

// Band-limited waves by adding harmonics below 10 kHz, so high notes do not alias.
double Harmonics(double phase, double f, bool oddOnly, double rolloff) {
    double v = 0;
    for (int k = 1; k * f < 10000; k += oddOnly ? 2 : 1)
        v += std::sin(k * phase) / std::pow(k, rolloff);
    return v;
}

struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    static Biquad BandPass(double f, double q) {
        double w = 2 * kPi * f / kRate, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
        Biquad b;
        b.b0 = alpha / a0, b.b1 = 0, b.b2 = -alpha / a0;
        b.a1 = -2 * std::cos(w) / a0, b.a2 = (1 - alpha) / a0;
        return b;
    }
    static Biquad LowPass(double f, double q) {
        double w = 2 * kPi * f / kRate, alpha = std::sin(w) / (2 * q), c = std::cos(w),
               a0 = 1 + alpha;
        Biquad b;
        b.b0 = (1 - c) / 2 / a0, b.b1 = (1 - c) / a0, b.b2 = (1 - c) / 2 / a0;
        b.a1 = -2 * c / a0, b.a2 = (1 - alpha) / a0;
        return b;
    }
    double operator()(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

void Mix(Clip& clip, const Clip& part, double start, double gain = 1) {
    int offset = At(start);
    for (std::size_t i = 0; i < part.size(); ++i)
        if (offset + i < clip.size())
            clip[offset + i] += gain * part[i];
}

// A struck metal piece: inharmonic partials, each decaying at its own rate.
Clip Chink(double f, double length, double decay) {
    const double ratios[] = {1.0, 1.51, 2.08, 2.76};
    const double gains[] = {1.0, 0.6, 0.45, 0.3};
    Clip c(At(length));
    for (std::size_t i = 0; i < c.size(); ++i) {
        double t = static_cast<double>(i) / kRate, v = 0;
        for (int p = 0; p < 4; ++p)
            v += gains[p] * std::sin(2 * kPi * f * ratios[p] * t) *
                 std::exp(-t / (decay / (1 + p * 0.5)));
        v += (t < 0.003 ? Noise() * (1 - t / 0.003) : 0) * 0.8;
        c[i] = v;
    }
    return c;
}

// A note with attack and release, on a square-ish (odd harmonics) or bright (all) wave.
struct Voice {
    bool Square = true;
    double Rolloff = 1.0;
    double Attack = 0.004, Release = 0.05;
    double Vibrato = 0, VibratoRate = 6;
    double Decay = 0, Sustain = 1.0;  // Decay > 0: level falls toward Sustain with this time
};

Clip Note(double f, double length, const Voice& v, double glideTo = 0) {
    Clip c(At(length + v.Release));
    double phase = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double freq = glideTo > 0 ? f * std::pow(glideTo / f, std::min(1.0, t / length)) : f;
        freq *= 1 + v.Vibrato * std::sin(2 * kPi * v.VibratoRate * t) * std::min(1.0, t / 0.15);
        phase += 2 * kPi * freq / kRate;
        double env = std::min(1.0, t / v.Attack);
        if (v.Decay > 0)
            env *= v.Sustain + (1 - v.Sustain) * std::exp(-t / v.Decay);
        if (t > length)
            env *= std::max(0.0, 1 - (t - length) / v.Release);
        c[i] = env * Harmonics(phase, freq, v.Square, v.Rolloff);
    }
    return c;
}

// Item 0: a coin dropping into the slot and settling.
Clip Bet() {
    Clip c(At(0.29));
    Mix(c, Chink(2400, 0.25, 0.07), 0.0, 1.0);
    Mix(c, Chink(2600, 0.18, 0.05), 0.075, 0.55);
    Mix(c, Chink(2500, 0.12, 0.04), 0.125, 0.3);
    Mix(c, Chink(2550, 0.08, 0.03), 0.16, 0.15);
    return c;
}

// Item 1: the lever snaps and the reels whirr up.
Clip Start() {
    Clip c(At(0.24));
    Biquad click = Biquad::BandPass(1800, 1.5), rumble = Biquad::LowPass(900, 0.9);
    double phase = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        // The snap is kept below the whirr's level after levelling, so the peak does not hold
        // the whole clip down.
        double v = t < 0.012 ? click(Noise()) * 1.2 * (1 - t / 0.012) : 0;
        v += std::sin(2 * kPi * 110 * t) * std::exp(-t / 0.02) * 0.8;  // the thunk
        if (t > 0.02) {
            double f = 60 + 90 * std::min(1.0, (t - 0.02) / 0.15);
            phase += 2 * kPi * f / kRate;
            double env = std::min(1.0, (t - 0.02) / 0.04) * std::min(1.0, (0.24 - t) / 0.06);
            double clatter = 0.6 + 0.4 * std::sin(2 * kPi * 4 * f * t);
            v += env * (0.35 * Harmonics(phase, f, false, 1.0) + 0.5 * rumble(Noise()) * clatter);
        }
        c[i] = v;
    }
    return c;
}

// Item 2: a bright win jingle, rising arpeggios and a ringing chord.
Clip Win() {
    Clip c(At(1.65));
    Voice lead{.Square = true, .Rolloff = 1.2, .Release = 0.03, .Decay = 0.12, .Sustain = 0.5};
    const double step = 0.068;
    const int run[] = {72, 76, 79, 84, 76, 79, 84, 88, 79, 84, 88, 91};
    for (int i = 0; i < 12; ++i) {
        Mix(c, Note(Hz(run[i]), step * 0.9, lead), step * i, 0.5);
        Mix(c, Note(Hz(run[i] + 12), step * 0.9, lead), step * i, 0.12);
    }
    Voice bell{.Square = false,
               .Rolloff = 2.0,
               .Release = 0.2,
               .Vibrato = 0.006,
               .VibratoRate = 7,
               .Decay = 0.35,
               .Sustain = 0.25};
    double chord = step * 12;
    for (int n : {84, 88, 91, 96})
        Mix(c, Note(Hz(n), 1.65 - chord - 0.22, bell), chord, 0.3);
    Voice bass{.Square = false, .Rolloff = 1.5, .Release = 0.1, .Decay = 0.2, .Sustain = 0.3};
    Mix(c, Note(Hz(48), 0.25, bass), 0, 0.35);
    Mix(c, Note(Hz(55), 0.25, bass), step * 4, 0.35);
    Mix(c, Note(Hz(60), 0.6, bass), chord, 0.4);
    // Sparkles over the chord.
    for (int i = 0; i < 8; ++i)
        Mix(c, Chink(3000 + 400 * (i % 3), 0.08, 0.02), chord + 0.09 * i, 0.08);
    return c;
}

// A vowel sung on a glottal-like pulse through two formant filters.
Clip Vowel(double f0, double f1End, double length, double formant1, double formant2,
           double vibrato) {
    Clip c(At(length));
    Biquad a = Biquad::BandPass(formant1, 5), b = Biquad::BandPass(formant2, 7);
    double phase = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double f =
            f0 * std::pow(f1End / f0, t / length) * (1 + vibrato * std::sin(2 * kPi * 5.5 * t));
        phase += f / kRate;
        double saw = 2 * (phase - std::floor(phase)) - 1;
        double env = std::min(1.0, t / 0.02) * std::min(1.0, (length - t) / 0.06);
        c[i] = env * (a(saw) * 1.0 + b(saw) * 0.6);
    }
    return c;
}

// Item 3: a comic "uh-oh" for the 5-coin win.
Clip Dung() {
    Clip c(At(0.63));
    Mix(c, Vowel(392, 415, 0.2, 700, 1200, 0.0), 0.0);
    Mix(c, Vowel(330, 247, 0.4, 500, 850, 0.03), 0.23);
    return c;
}

// Item 4: a short rising sting when a reach shows.
Clip Reach() {
    Clip c(At(0.18));
    Voice v{.Square = true, .Rolloff = 1.0, .Release = 0.02};
    Mix(c, Note(Hz(76), 0.1, v, Hz(95)), 0, 0.45);
    Voice top{.Square = true,
              .Rolloff = 1.2,
              .Release = 0.02,
              .Vibrato = 0.015,
              .VibratoRate = 18,
              .Decay = 0.05,
              .Sustain = 0.4};
    Mix(c, Note(Hz(95), 0.06, top), 0.1, 0.45);
    return c;
}

// Item 5: the bigger sting of a reach on the top symbol.
Clip MonkReach() {
    Clip c(At(0.32));
    Voice v{.Square = true, .Rolloff = 1.1, .Release = 0.015};
    const int run[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) {
        Mix(c, Note(Hz(run[i]), 0.04, v), 0.045 * i, 0.4);
        Mix(c, Note(Hz(run[i] + 12), 0.04, v), 0.045 * i, 0.15);
    }
    Voice hold{.Square = true,
               .Rolloff = 1.2,
               .Release = 0.03,
               .Vibrato = 0.02,
               .VibratoRate = 14,
               .Decay = 0.1,
               .Sustain = 0.5};
    Mix(c, Note(Hz(88), 0.1, hold), 0.18, 0.35);
    Mix(c, Note(Hz(84), 0.1, hold), 0.18, 0.25);
    return c;
}

// Item 6: the long fanfare for the top prize: brass, snare and a crash on the last chord. The
// last chord and the crash die away before the clip's end, which the mixer would cut off.
Clip Monk() {
    const double end = 3.18;
    Clip c(At(end));
    Voice brass{.Square = false,
                .Rolloff = 1.3,
                .Attack = 0.02,
                .Release = 0.06,
                .Vibrato = 0.004,
                .VibratoRate = 5.5,
                .Decay = 0.25,
                .Sustain = 0.75};
    struct N {
        int Melody, Harmony;
        double Length;
    };
    const N tune[] = {{67, 64, 0.13},  {67, 64, 0.13},  {67, 64, 0.13}, {72, 67, 0.39},
                      {67, 64, 0.195}, {72, 67, 0.195}, {76, 72, 0.52}, {74, 71, 0.13},
                      {76, 72, 0.13},  {77, 74, 0.13},  {79, 76, 1.06}};
    const int bass[] = {48, 48, 48, 48, 52, 52, 48, 55, 55, 55, 48};
    double t = 0;
    constexpr double lastRelease = 0.42, silenceAfter = 0.05;
    for (std::size_t i = 0; i < std::size(tune); ++i) {
        double len = tune[i].Length * 0.92;
        bool last = i + 1 == std::size(tune);
        Voice v = brass;
        if (last) {
            v.Vibrato = 0.012, v.Release = lastRelease;
            len = end - silenceAfter - lastRelease - t;
        }
        Mix(c, Note(Hz(tune[i].Melody), len, v), t, 0.45);
        Mix(c, Note(Hz(tune[i].Harmony), len, v), t, 0.28);
        Mix(c, Note(Hz(bass[i]), len, v), t, 0.3);
        if (last)
            Mix(c, Note(Hz(72), len, v), t, 0.2);
        // Snare on every note, heavier on the long ones.
        Clip snare(At(0.09));
        Biquad sn = Biquad::BandPass(2500, 0.8);
        for (std::size_t k = 0; k < snare.size(); ++k)
            snare[k] = sn(Noise()) * std::exp(-static_cast<double>(k) / kRate / 0.03);
        Mix(c, snare, t, tune[i].Length > 0.3 ? 0.5 : 0.25);
        t += tune[i].Length;
    }
    // Cymbal on the final chord, tapering to nothing by the same moment as the chord.
    double last = t - tune[std::size(tune) - 1].Length;
    const double crashLength = end - silenceAfter - last, taper = 0.3;
    Clip crash(At(crashLength));
    Biquad hp = Biquad::BandPass(7000, 0.6);
    for (std::size_t k = 0; k < crash.size(); ++k) {
        const double at = static_cast<double>(k) / kRate;
        crash[k] =
            hp(Noise()) * std::exp(-at / 0.35) * std::clamp((crashLength - at) / taper, 0.0, 1.0);
    }
    Mix(c, crash, last, 0.35);
    return c;
}

// Item 7: a soft blip with a short echo, for the menu.
Clip Menu() {
    Clip c(At(0.39));
    Voice v{.Square = false,
            .Rolloff = 3.0,
            .Attack = 0.004,
            .Release = 0.04,
            .Decay = 0.03,
            .Sustain = 0.3};
    Clip blip = Note(Hz(81), 0.05, v);
    Mix(c, blip, 0, 1.0);
    Mix(c, Note(Hz(88), 0.05, v), 0.06, 0.8);
    Mix(c, blip, 0.16, 0.3);
    Mix(c, Note(Hz(88), 0.05, v), 0.22, 0.25);
    return c;
}

// Items 8-10: one spoken syllable, trimmed and fitted to its length by sox.
Clip Syllable(const std::string& text, double length) {
    auto run = [](const std::string& command) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            throw std::runtime_error("cannot run: " + command);
        Clip samples;
        float s;
        while (std::fread(&s, sizeof s, 1, pipe) == 1)
            samples.push_back(s);
        if (pclose(pipe) != 0 || samples.empty())
            throw std::runtime_error("failed: " + command);
        return samples;
    };
    std::string speak = "espeak-ng -v ja -s 220 -p 60 --stdout '" + text + "'";
    std::string trim = " highpass 90 silence 1 0.004 -38d reverse silence 1 0.004 -38d reverse";
    std::string out = " -t raw -e floating-point -b 32 -r 22050 -c 1 -";
    Clip spoken = run(speak + " | sox -t wav - " + out + trim);
    double tempo = static_cast<double>(spoken.size()) / kRate / length;
    Clip fitted =
        run(speak + " | sox -t wav - " + out + trim + " tempo -s " + std::to_string(tempo));
    fitted.resize(At(length), 0.0);
    const int fade = At(0.02);
    for (int i = 0; i < fade; ++i)
        fitted[fitted.size() - 1 - i] *= static_cast<double>(i) / fade;
    // The silence trim cuts into the onset: a few milliseconds of fade-in keep it from clicking.
    const int fadeIn = At(0.005);
    for (int i = 0; i < fadeIn; ++i)
        fitted[i] *= static_cast<double>(i) / fadeIn;
    return fitted;
}

// Every clip starts from silence and returns to it: a millisecond's ramp at either end keeps a
// struck sound's attack and stops the device's output from stepping (a click) where it begins
// or ends.
void RampEdges(Clip& c) {
    const int ramp = std::min<int>(At(0.001), static_cast<int>(c.size()) / 2);
    for (int i = 0; i < ramp; ++i) {
        const double gain = static_cast<double>(i) / ramp;
        c[i] *= gain;
        c[c.size() - 1 - i] *= gain;
    }
}

// Levels every clip to the same loudest short-term RMS, keeping the peak under full scale.
void Level(Clip& c) {
    const int window = At(0.05);
    double loudest = 0;
    for (std::size_t start = 0; start + 1 < c.size(); start += window / 4) {
        double sum = 0;
        std::size_t end = std::min(c.size(), start + window);
        for (std::size_t i = start; i < end; ++i)
            sum += c[i] * c[i];
        loudest = std::max(loudest, std::sqrt(sum / window));
    }
    double peak = 0;
    for (double s : c)
        peak = std::max(peak, std::abs(s));
    double gain = std::min(0.22 / loudest, 0.89 / peak);  // -13 dBFS RMS, peaks below -1 dBFS
    for (double& s : c)
        s *= gain;
}

void WriteWav(const Clip& c, int bits, const std::string& path) {
    std::vector<std::uint8_t> data;
    std::uniform_real_distribution<double> dither(-0.5, 0.5);
    for (double s : c) {
        if (bits == 8) {
            double v = 128 + s * 127 + dither(rng) + dither(rng);
            data.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(v), 1L, 255L)));
        } else {
            auto v = static_cast<std::int16_t>(std::clamp(std::lround(s * 32767), -32767L, 32767L));
            data.push_back(static_cast<std::uint16_t>(v) & 0xFF);
            data.push_back(static_cast<std::uint16_t>(v) >> 8);
        }
    }
    FileBytes out;
    const std::uint32_t blockAlign = bits / 8;
    // A chunk of odd length is followed by a pad byte, which the RIFF size counts.
    const std::uint32_t pad = data.size() % 2;
    out.Tag("RIFF");
    out.U32(36 + static_cast<std::uint32_t>(data.size()) + pad);
    out.Tag("WAVE");
    out.Tag("fmt ");
    out.U32(16);
    out.U16(1);  // PCM
    out.U16(1);
    out.U32(kRate);
    out.U32(kRate * blockAlign);
    out.U16(blockAlign);
    out.U16(bits);
    out.Tag("data");
    out.U32(static_cast<std::uint32_t>(data.size()));
    out.Out.insert(out.Out.end(), data.begin(), data.end());
    if (pad)
        out.Out.push_back(0);
    out.Save(path);
}

}  // namespace
}  // namespace pokoran::assetgen

int main(int argc, char** argv) {
    using namespace pokoran::assetgen;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output dir>\n", argv[0]);
        return 2;
    }
    try {
        struct Item {
            const char* File;
            Clip Samples;
            int Bits;
        };
        Item items[] = {
            {"bet", Bet(), 8},
            {"start", Start(), 8},
            {"win", Win(), 8},
            {"dung", Dung(), 8},
            {"reach", Reach(), 8},
            {"monk_reach", MonkReach(), 8},
            {"monk", Monk(), 8},
            {"menu", Menu(), 8},
            {"stop1", Syllable("い", 0.13), 16},
            {"stop2", Syllable("に", 0.17), 16},
            {"stop3", Syllable("さん", 0.20), 16},
        };
        for (Item& item : items) {
            RampEdges(item.Samples);
            Level(item.Samples);
            WriteWav(item.Samples, item.Bits, std::string(argv[1]) + "/" + item.File + ".wav");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sounds: %s\n", e.what());
        return 1;
    }
    return 0;
}
