/*
 * Measures a list of files on several threads and reports them in the order given. Workers claim
 * files by a shared counter and store each result in that file's slot, while the calling thread
 * waits for the slots one by one, judges, prints and optionally adds each to the album. Reports
 * therefore go out in order however the workers finish. Reports go to standard output; progress,
 * notes and errors go to standard error. The exit code is settled after the workers are joined.
 */
#include "LoudnessBatch.h"

#include "LoudnessAlbum.h"
#include "LoudnessFileMeasurement.h"
#include "LoudnessJsonWriter.h"
#include "LoudnessSummaryWriter.h"

#include <atomic>
#include <sched.h>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace
{
constexpr int progressRedrawMilliseconds = 200;

// What the workers and the reporting thread share. The mutex guards results, where an empty slot
// means not finished; the atomics are used without it.
struct SharedState
{
    std::mutex mutex;
    std::condition_variable resultReady;
    std::vector<std::optional<LoudnessFileMeasurement::Result>> results;
    std::atomic<int> nextFile{0};
    /** Per file, the fraction measured in thousandths (written by its worker, read for the progress line). */
    std::unique_ptr<std::atomic<int>[]> permille;
};

void drawProgress (const juce::StringArray& files, const juce::StringArray& names, SharedState& state, int reported)
{
    // Finished files still waiting for their turn are passed over. With 2 reported, files 2 and 3
    // at 1000 and file 4 at 437, the line says 2 done and shows file 4 at 43 %.
    int current = reported;
    while (current < files.size() && state.permille[(size_t)current].load() >= 1000)
        ++current;
    if (current >= files.size())
        return;
    const auto name = juce::File::getCurrentWorkingDirectory().getChildFile (current < names.size() ? names[current] : files[current]).getFileName();
    // The return and the erase sequence redraw the line in place, so a shorter name leaves no
    // remains of a longer one.
    std::fprintf (stderr, "\r\033[Korvane-validate: %d of %d files done, metering %s (%d %%)", reported, files.size(),
                  name.toRawUTF8(), state.permille[(size_t)current].load() / 10);
    std::fflush (stderr);
}

void clearProgress()
{
    std::fputs ("\r\033[K", stderr);
    std::fflush (stderr);
}
} // namespace

int LoudnessBatch::availableCores()
{
    // The cores this process may run on (taskset, a container's cpuset), not all the machine has.
    cpu_set_t cores;
    CPU_ZERO (&cores);
    // Falls back to the machine's count when the call fails, for example when the kernel's mask is
    // larger than cpu_set_t.
    if (sched_getaffinity (0, sizeof (cores), &cores) == 0 && CPU_COUNT (&cores) > 0)
        return CPU_COUNT (&cores);
    return juce::jmax (1, juce::SystemStats::getNumCpus());
}

int LoudnessBatch::run (const Settings& settings)
{
    const int numberOfFiles = settings.files.size();
    // A jobs setting of 0 or less means all available cores, and a larger one is capped at them.
    const int cores = juce::jmin (settings.jobs > 0 ? settings.jobs : availableCores(), availableCores());
    const int jobs = juce::jlimit (1, juce::jmax (1, numberOfFiles), cores);
    // The cores not taken by files of their own measure each file in pieces: one file alone on all.
    auto request = settings.request;
    // On 8 cores, 1 file gets 1 worker with 8 threads, 3 files get 3 workers with 2 threads each,
    // and 20 files get 8 workers with 1 thread each.
    request.threads = juce::jmax (1, cores / jobs);

    SharedState state;
    state.results.resize ((size_t)numberOfFiles);
    state.permille = std::make_unique<std::atomic<int>[]> ((size_t)numberOfFiles);
    for (int i = 0; i < numberOfFiles; ++i)
        state.permille[(size_t)i] = 0;

    std::vector<std::thread> workers;
    // The workers refer to this function's local variables, so they must be joined before it
    // returns.
    for (int j = 0; j < jobs; ++j)
        workers.emplace_back ([&]
                              {
            // Each worker keeps its meter: files of the same rate and channels reuse its FFT plans.
            std::unique_ptr<quarn::loudness::LoudnessMeter> meter;
            // The atomic increment hands each index to one worker only; a worker ends when its
            // index is past the last file.
            for (int index = state.nextFile++; index < numberOfFiles; index = state.nextFile++)
            {
                auto& permille = state.permille[(size_t)index];
                LoudnessFileMeasurement::Result result;
                // A file already known not to open still gets a result, so its error is reported
                // in its turn.
                if (settings.openErrors[index].isNotEmpty())
                {
                    result.errorCode = LoudnessFileMeasurement::fileNotReadable;
                    result.error = settings.openErrors[index];
                }
                else
                    result = LoudnessFileMeasurement::measure (settings.files[index], meter, [&permille] (double fraction)
                                                               { permille = juce::jlimit (0, 999, (int)(fraction * 1000.0)); }, request);
                // Measuring stops at 999, so 1000 means finished, failed files included;
                // drawProgress relies on this to pass over them.
                permille = 1000;
                const std::lock_guard<std::mutex> lock (state.mutex);
                state.results[(size_t)index] = std::move (result);
                state.resultReady.notify_all();
            } });

    int exitCode = 0;
    bool outputFailed = false, verdictsFailed = false;
    LoudnessAlbum album;
    // A file's (or the album's) verdict, its notes and error on standard error, and its report.
    const auto report = [&] (LoudnessFileMeasurement::Result result, int index)
    {
        const auto name = result.album ? juce::String ("album") : result.file;
        // A file that failed gets no verdict, so it counts as an error and not as a violation of
        // the limits.
        if (result.errorCode == 0)
        {
            result.delivery = LoudnessDeliveryCheck::evaluate (settings.limits, result.measures);
            verdictsFailed = verdictsFailed || !result.delivery.pass;
        }
        for (const auto& note : result.notes)
            std::fprintf (stderr, "orvane-validate: %s: %s\n", name.toRawUTF8(), note.toRawUTF8());
        if (result.errorCode != 0)
        {
            std::fprintf (stderr, "orvane-validate: error: %s: %s\n", name.toRawUTF8(), result.error.toRawUTF8());
            // Keeps the first error in the order of the files, not in the order the workers met
            // them.
            if (exitCode == 0)
                exitCode = result.errorCode;
        }

        const auto text = settings.output == Output::json ? LoudnessJsonWriter::format (result)
                                                          : (index > 0 ? "\n" : "") + LoudnessSummaryWriter::format (result);
        // fputs may only fill the buffer; the flush makes a write error show here. The remaining
        // files are still reported, but the message appears once.
        if (std::fputs (text.toRawUTF8(), stdout) == EOF || std::fflush (stdout) != 0)
        {
            // A full disk or a closed pipe: the reports are lost, so the run has failed.
            if (!outputFailed)
                std::fprintf (stderr, "orvane-validate: error: cannot write to standard output (%s)\n", std::strerror (errno));
            outputFailed = true;
        }
        return result;
    };
    for (int index = 0; index < numberOfFiles; ++index)
    {
        std::optional<LoudnessFileMeasurement::Result> result;
        {
            std::unique_lock<std::mutex> lock (state.mutex);
            while (!state.results[(size_t)index])
            {
                if (settings.progress)
                {
                    // Released while drawing, so that a slow terminal does not hold up workers
                    // storing results. A notification sent meanwhile is missed, and the timed wait
                    // below makes the loop look again within about 200 ms.
                    lock.unlock();
                    drawProgress (settings.files, settings.names, state, index);
                    lock.lock();
                }
                state.resultReady.wait_for (lock, std::chrono::milliseconds (progressRedrawMilliseconds));
            }
            result = std::move (state.results[(size_t)index]);
        }

        if (settings.progress)
            clearProgress();
        // The name must be in place before report, which uses it in its messages.
        if (index < settings.names.size())
            result->file = settings.names[index];
        if (index < settings.nameBytes.size())
            result->fileBytes = settings.nameBytes[index];
        // Has to come before report, which moves the result away.
        if (settings.album)
            album.add (*result);
        *result = report (std::move (*result), index);
        if (settings.afterReport)
            settings.afterReport (*result);
    }
    // The index after the last file sets the summary off with a blank line. With no files, the
    // album's error sets the exit code.
    if (settings.album)
        report (album.getResult(), numberOfFiles);

    for (auto& worker : workers)
        worker.join();
    // Lost output outranks a file's error, and a file's error outranks a failed verdict.
    if (outputFailed)
        return LoudnessFileMeasurement::runFailed;
    return exitCode == 0 && verdictsFailed && settings.failOnViolation ? verdictFailed : exitCode;
}
