#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <functional>

/** A generated audio file in a fresh temporary folder; the folder is deleted with the object. */
class GeneratedAudioFile
{
public:
    /** Sample value of a channel at a sample index. */
    using Signal = std::function<float (int channel, juce::int64 sample)>;

    /** Writes a WAV file (24-bit, or 32-bit float when floatingPoint) of the given rate, channels and length. */
    GeneratedAudioFile (double sampleRate, int channels, juce::int64 lengthInSamples, Signal signal,
                        bool floatingPoint = false, const juce::String& name = "signal.wav")
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orvane-validation-test-" + juce::String (juce::Time::getCurrentTime().toMilliseconds()) + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {}, false);
        // ctest runs tests in parallel processes: the name must be unique across processes, not only
        // within this one, or two tests share (and delete) one folder.
        folder.createDirectory();
        file = folder.getChildFile (name);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int)channels, floatingPoint ? 32 : 24, {}, 0));
        if (writer == nullptr)
            return;
        stream.release(); // the writer owns the stream now

        constexpr int blockSize = 4096;
        juce::AudioBuffer<float> block (channels, blockSize);
        for (juce::int64 start = 0; start < lengthInSamples; start += blockSize)
        {
            const auto count = (int)juce::jmin ((juce::int64)blockSize, lengthInSamples - start);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < count; ++i)
                    block.setSample (c, i, signal (c, start + i));
            writer->writeFromAudioSampleBuffer (block, 0, count);
        }
    }

    ~GeneratedAudioFile() { folder.deleteRecursively(); }

    /** The file written. */
    const juce::File& getFile() const { return file; }
    /** The temporary folder that holds it. */
    const juce::File& getFolder() const { return folder; }

    /** A constant signal: channel c carries values[c]. */
    static Signal constant (std::vector<float> values)
    {
        return [values] (int channel, juce::int64)
        { return values[(size_t)channel % values.size()]; };
    }

    /** A sine of the given frequency and amplitude (linear) on every channel. */
    static Signal sine (double frequency, double sampleRate, float amplitude)
    {
        return [=] (int, juce::int64 sample)
        { return amplitude * (float)std::sin (juce::MathConstants<double>::twoPi * frequency * (double)sample / sampleRate); };
    }

private:
    juce::File folder, file;
};
