#pragma once

#include "LoudnessFileMeasurement.h"

#include <vector>

/** The record of many files measured together, as if they were played one after another: the
    integrated loudness gated over the gating blocks of all of them, the loudness range over all
    their short-term windows (no block or window spans two files, as libebur128's
    ebur128_loudness_global_multiple and ebur128_loudness_range_multiple pool them), the largest
    maxima and peaks, and the overflows of all. Times count from the start of the first file.

    Threads: any one thread per object.
*/
class LoudnessAlbum
{
public:
    /** Takes in the next file's result (measured, or failed). */
    void add (const LoudnessFileMeasurement::Result& file);

    /** The record of the files added so far (album set, file empty); an error when one of them was
        not measured or none was added, so that no loudness of a part passes for the whole. */
    LoudnessFileMeasurement::Result getResult() const;

private:
    std::vector<double> gatingBlockEnergies, rangeWindowEnergies;
    LoudnessFileMeasurement::Result album;
    int files = 0, failedFiles = 0, firstErrorCode = 0;
    bool mixedRates = false, mixedLayouts = false;
};
