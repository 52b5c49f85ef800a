#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <cstring>

/** Small audio files written byte by byte, for the cases a framework writer cannot produce: a header
    that claims more frames than follow it, a cut-off file, a 64-bit float WAV. */
namespace ValidationAudioFileFixtures
{
/** A canonical 44-byte-header WAV: format tag 1 (integer) or 3 (float), the data chunk's size field
    set to claimedFrames, followed by heldFrames frames of the value in every channel. */
inline juce::MemoryBlock wav (int formatTag, int bitsPerSample, int channels, int sampleRate,
                              juce::uint32 claimedFrames, int heldFrames, double value)
{
    juce::MemoryOutputStream out;
    const int bytesPerFrame = channels * bitsPerSample / 8;
    const auto dataBytes = (juce::uint32) ((juce::uint64)claimedFrames * (juce::uint64)bytesPerFrame);
    out.write ("RIFF", 4);
    out.writeInt ((int)(36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short)formatTag);
    out.writeShort ((short)channels);
    out.writeInt (sampleRate);
    out.writeInt (sampleRate * bytesPerFrame);
    out.writeShort ((short)bytesPerFrame);
    out.writeShort ((short)bitsPerSample);
    out.write ("data", 4);
    out.writeInt ((int)dataBytes);

    for (int i = 0; i < heldFrames * channels; ++i)
    {
        if (formatTag == 3 && bitsPerSample == 64)
            out.writeDouble (value);
        else if (formatTag == 3)
            out.writeFloat ((float)value);
        else if (bitsPerSample == 16)
            out.writeShort ((short)juce::roundToInt (value * 32767.0));
        else
            out.writeInt (juce::roundToInt (value * 2147483647.0));
    }
    return out.getMemoryBlock();
}
} // namespace ValidationAudioFileFixtures
