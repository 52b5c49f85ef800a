/*
 * Writes a stereo 24-bit sine into a WAV file in a randomly named temporary folder. The
 * constructor makes the folder, write fills the file and the destructor deletes both, so the file
 * must not be used after the object is gone.
 */
#include "ReferenceSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
constexpr double referenceSampleRate = 48000.0;
constexpr double referenceFrequency = 1000.0;
constexpr double referenceLevelDb = -20.0;
constexpr double referenceSeconds = 10.0;
} // namespace

ReferenceSignal::ReferenceSignal()
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getNonexistentChildFile ("orvane-validate-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {}, false);
    folder.createDirectory();
    file = folder.getChildFile ("orvane-reference-1kHz-20dBFS.wav");
}

ReferenceSignal::~ReferenceSignal()
{
    folder.deleteRecursively();
}

bool ReferenceSignal::write()
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;

    // If no writer is made, the stream still belongs to the unique_ptr and is closed there.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), referenceSampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // owned by the writer now

    // -20 dB gives 10^(-20 / 20) = 0.1 of full scale.
    const auto amplitude = (float)std::pow (10.0, referenceLevelDb / 20.0);
    const auto length = (juce::int64) (referenceSeconds * referenceSampleRate);
    juce::AudioBuffer<float> block (2, 4800);

    for (juce::int64 start = 0; start < length; start += block.getNumSamples())
    {
        const auto count = (int)juce::jmin ((juce::int64)block.getNumSamples(), length - start);
        for (int i = 0; i < count; ++i)
        {
            // The phase comes from the frame's place in the whole signal, so the sine runs on
            // unbroken across blocks.
            const auto phase = juce::MathConstants<double>::twoPi * referenceFrequency * (double)(start + i) / referenceSampleRate;
            const auto sample = amplitude * (float)std::sin (phase);
            block.setSample (0, i, sample);
            block.setSample (1, i, sample);
        }
        if (!writer->writeFromAudioSampleBuffer (block, 0, count))
            return false;
    }
    // The writer is destroyed on return, which completes the WAV header; read the file only after
    // that.
    return true;
}
