#pragma once

/** The exit statuses of orvane-validate. */
enum ExitStatus
{
    success = 0,
    runFailed = 1,
    usageError = 2,
    fileNotReadable = 3,
    unsupportedFormat = 4,
    unsupportedSampleRate = 5,
    unsupportedChannelCount = 6
};
