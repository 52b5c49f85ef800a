#pragma once

#include <juce_core/juce_core.h>

/** The reference signal metered when no FILE is given: a 1 kHz sine at -20 dBFS, stereo, 48000 Hz,
    10 s, written as a WAV file into a fresh temporary folder that is deleted with this object.

    Threads: the main thread.
*/
class ReferenceSignal
{
public:
    ReferenceSignal();
    ~ReferenceSignal();

    /** Writes the signal; false when the file cannot be written. */
    bool write();

    /** The WAV file of the signal. */
    const juce::File& getFile() const noexcept { return file; }

private:
    juce::File folder, file;
};
