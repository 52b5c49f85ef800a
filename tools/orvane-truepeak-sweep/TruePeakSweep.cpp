// Sweeps sines of amplitude 0.5 from 20 Hz to 20 kHz (1/12 octave apart, and 20 kHz itself) at
// eight starting phases (plus the sines whose period is a whole number of samples) through the true-peak meter of each rate, and prints per rate and band the
// worst under-read and over-read, in dB, of every settled chunk's reading against the analytic peak
// of the sine over the stretch of time that the chunk's reading covers (the interpolation filter
// delays by (1024 L + 1) / 2 up-sampled samples, so chunk k covers input times
// [1024 k − D, 1024 (k + 1) − D) with D = (1024 L + 1) / (2 L) samples).
#include "quarn/dsp/TruePeakMeter.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr int chunkSize = 1024;
constexpr int phases = 8;
constexpr int settlingChunks = 4;
constexpr int measuredChunks = 8;
constexpr double amplitude = 0.5;

struct Result
{
    double frequency;
    double worstDb; // lowest reading over the phases, relative to the analytic peak
    double highestDb;
};

// The largest |A sin (w t + phi)| for t in [t0, t1] (t in samples, w in radians per sample).
double analyticPeak (double w, double phi, double t0, double t1)
{
    // A crest lies where w t + phi = pi/2 + m pi.
    const double firstCrest = std::ceil ((w * t0 + phi - M_PI / 2.0) / M_PI);
    if ((firstCrest * M_PI + M_PI / 2.0 - phi) / w <= t1)
        return amplitude;
    return amplitude * std::max (std::abs (std::sin (w * t0 + phi)), std::abs (std::sin (w * t1 + phi)));
}

Result sweepOne (quarn::dsp::TruePeakMeter& meter, double rate, double frequency)
{
    meter.reset();
    const double w = 2.0 * M_PI * frequency / rate;
    const int L = meter.getUpsamplingFactor();
    const double delay = (chunkSize * L + 1.0) / (2.0 * L);
    juce::AudioBuffer<float> chunk (phases, chunkSize);
    Result result{frequency, 1e9, -1e9};

    for (int k = 0; k < settlingChunks + measuredChunks; ++k)
    {
        for (int p = 0; p < phases; ++p)
            for (int i = 0; i < chunkSize; ++i)
                chunk.setSample (p, i, (float)(amplitude * std::sin (w * (k * chunkSize + i) + M_PI * p / phases)));
        meter.copyFromBuffer (chunk, chunkSize);

        if (k < settlingChunks)
            continue;
        // The last up-sampled sample of the chunk lies 1/L input samples before the window's end.
        const double t0 = k * chunkSize - delay, t1 = (k + 1) * chunkSize - delay - 1.0 / L;
        for (int p = 0; p < phases; ++p)
        {
            const double db = 20.0 * std::log10 (meter.getLevel (p) / analyticPeak (w, M_PI * p / phases, t0, t1));
            result.worstDb = std::min (result.worstDb, db);
            result.highestDb = std::max (result.highestDb, db);
        }
    }
    return result;
}
} // namespace

int main()
{
    const double rates[] = {44100.0, 48000.0, 96000.0, 192000.0};
    const double bandEdges[] = {1000.0, 5000.0, 10000.0, 15000.0, 20000.0};

    std::vector<double> sweep;
    for (double f = 20.0; f < 20000.0; f *= std::pow (2.0, 1.0 / 12.0))
        sweep.push_back (f);
    sweep.push_back (20000.0);

    std::printf ("True-peak under-read (dB) against the analytic peak, sines 20 Hz - 20 kHz, %d phases\n", phases);
    std::printf ("%-9s %3s | %-14s %-14s %-14s %-14s %-14s | %-9s %s\n", "rate", "L", "<=1k", "<=5k", "<=10k", "<=15k", "<=20k",
                 "worst at", "max over-read");

    for (double rate : rates)
    {
        const int factor = quarn::dsp::TruePeakMeter::getUpsamplingFactorForSampleRate (rate);
        quarn::dsp::TruePeakMeter meter (phases, chunkSize, factor);
        if (!meter.isLibraryLoaded())
            return 1;

        // Sines whose period is a whole number of samples put their crests at the same few places
        // between the samples in every chunk; they show the worst case, so they join the sweep.
        auto frequencies = sweep;
        for (int denominator : {3, 4, 5, 6, 8, 10, 12, 16})
            for (int numerator = 1; 2 * numerator < denominator; ++numerator)
                if (rate * numerator / denominator <= 20000.0)
                    frequencies.push_back (rate * numerator / denominator);

        double bandWorst[5] = {0, 0, 0, 0, 0};
        Result worst{0, 1e9, -1e9};
        double highest = -1e9;
        for (double f : frequencies)
        {
            const auto r = sweepOne (meter, rate, f);
            for (int b = 0; b < 5; ++b)
                if (f <= bandEdges[b] && (b == 0 || f > bandEdges[b - 1]))
                    bandWorst[b] = std::min (bandWorst[b], r.worstDb);
            if (r.worstDb < worst.worstDb)
                worst = r;
            highest = std::max (highest, r.highestDb);
        }

        std::printf ("%-9.0f %3d |", rate, factor);
        for (double w : bandWorst)
            std::printf (" %-14.4f", w);
        std::printf ("| %7.0f Hz %+.4f\n", worst.frequency, highest);
    }
    return 0;
}
