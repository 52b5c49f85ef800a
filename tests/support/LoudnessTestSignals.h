#pragma once

#include <ebur128.h>

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

/** The signals the loudness measures are tested with, EBU Tech 3341's and 3342's sine cases with their
    published values, and libebur128's reading of a signal as the independent reference. */
namespace LoudnessTestSignals
{
/** One vector of samples per channel, all of one length. */
using Channels = std::vector<std::vector<float>>;

inline double amplitudeOf (double dbfs)
{
    return std::pow (10.0, dbfs / 20.0);
}

/** A phase-continuous sine whose level steps through the segments ({dBFS, seconds}), the same on every channel. */
inline Channels steppedSine (int channels, double sampleRate, double frequency, std::initializer_list<std::pair<double, double>> segments)
{
    std::vector<float> samples;
    for (const auto& [dbfs, seconds] : segments)
    {
        const auto amplitude = amplitudeOf (dbfs);
        const auto count = (size_t)std::llround (seconds * sampleRate);
        for (size_t i = 0; i < count; ++i)
            samples.push_back ((float)(amplitude * std::sin (2.0 * M_PI * frequency * (double)samples.size() / sampleRate)));
    }
    return Channels ((size_t)channels, samples);
}

/** One of EBU Tech 3341's (integrated loudness) or 3342's (loudness range) stereo sine cases at
    48 kHz, with the value it must read. */
struct SineCase
{
    const char* name;
    Channels signal;
    std::optional<double> integrated, range;
    /** The rate of every case. */
    double sampleRate = 48000.0;
};

/** Tech 3341 cases 1 to 5 and Tech 3342 cases 1 to 3: 1 kHz sines of stepped levels on both channels. */
inline std::vector<SineCase> tech3341And3342SineCases()
{
    const double fs = SineCase{}.sampleRate, f = 1000.0;
    std::vector<SineCase> cases;
    cases.push_back ({"3341 case 1", steppedSine (2, fs, f, {{-23, 20}}), -23.0, {}});
    cases.push_back ({"3341 case 2", steppedSine (2, fs, f, {{-33, 20}}), -33.0, {}});
    cases.push_back ({"3341 case 3", steppedSine (2, fs, f, {{-36, 10}, {-23, 60}, {-36, 10}}), -23.0, {}});
    cases.push_back ({"3341 case 4", steppedSine (2, fs, f, {{-72, 10}, {-36, 10}, {-23, 60}, {-36, 10}, {-72, 10}}), -23.0, {}});
    cases.push_back ({"3341 case 5", steppedSine (2, fs, f, {{-26, 20}, {-20, 20.1}, {-26, 20}}), -23.0, {}});
    cases.push_back ({"3342 case 1", steppedSine (2, fs, f, {{-20, 20}, {-30, 20}}), {}, 10.0});
    cases.push_back ({"3342 case 2", steppedSine (2, fs, f, {{-20, 20}, {-15, 20}}), {}, 5.0});
    cases.push_back ({"3342 case 3", steppedSine (2, fs, f, {{-40, 20}, {-20, 20}}), {}, 20.0});
    return cases;
}

/** libebur128's integrated loudness and loudness range of the signal, channels in the order L R C
    [LFE] Ls Rs (5 channels: no LFE; 6: the fourth is the LFE, which does not count). With histogram,
    libebur128 keeps its block energies in its histogram, as a meter of bounded memory does. */
inline std::pair<double, double> referenceLoudness (const Channels& signal, double sampleRate, bool histogram = false)
{
    const auto channels = (unsigned)signal.size();
    auto* state = ebur128_init (channels, (unsigned long)sampleRate, EBUR128_MODE_I | EBUR128_MODE_LRA | (histogram ? EBUR128_MODE_HISTOGRAM : 0));
    if (channels == 5 || channels == 6)
    {
        const int five[] = {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
        const int six[] = {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
        for (unsigned c = 0; c < channels; ++c)
            ebur128_set_channel (state, c, channels == 5 ? five[c] : six[c]);
    }
    std::vector<float> interleaved (signal[0].size() * channels);
    for (size_t i = 0; i < signal[0].size(); ++i)
        for (unsigned c = 0; c < channels; ++c)
            interleaved[i * channels + c] = signal[c][i];
    ebur128_add_frames_float (state, interleaved.data(), signal[0].size());
    double integrated = 0.0, range = 0.0;
    ebur128_loudness_global (state, &integrated);
    ebur128_loudness_range (state, &range);
    ebur128_destroy (&state);
    return {integrated, range};
}
} // namespace LoudnessTestSignals
