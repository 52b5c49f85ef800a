// orvane-hostbench: the worst case of a host's audio thread. K instances of a built bundle, loaded
// through JUCE's VST3 or LV2 hosting (no editor), process the same pink noise one after another in
// one thread, as a DAW runs its inserts, at 48 kHz and a fixed block size. Each callback (all K
// instances) is timed; the table shows per row the mean cost of one instance per callback, the
// callbacks' median, 99th percentile and maximum, and how many callbacks took more than half of
// and more than the whole deadline (block / 48000 s). x42's true-peak + RMS stereo meter runs in
// the same way in the same run as the reference.
//
// orvane-hostbench [--seconds S] [--instances 1,16] [--blocks 64,256,1024] [--only NAME,...] [--cpu N]
//                  [--clock wall|thread]
//   NAME: vst3-stereo, vst3-surround, lv2-stereo, lv2-surround, x42 (default: all)
//   --cpu N pins the thread to core N (default: the core it starts on)
//   --clock thread times the callbacks by the thread's own CPU time, which leaves out the time
//     other processes take the core away (a shared machine); wall (default) is what a host sees
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
/** Callbacks of the first half second are left out: the instances' first chunks and caches. */
constexpr double warmUpSeconds = 0.5;

struct Subject
{
    juce::String name;
    bool isLv2;
    juce::String location;   // VST3 bundle path or LV2 search folder
    juce::String identifier; // LV2 URI (empty for VST3)
};

std::vector<Subject> allSubjects()
{
    const auto vst3Bundle = [] (const char* module)
    { return juce::File (module).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName(); };
    const auto lv2Folder = [] (const char* module)
    { return juce::File (module).getParentDirectory().getParentDirectory().getFullPathName(); };

    return {
        {"vst3-stereo", false, vst3Bundle (ORVANE_STEREO_MODULE), {}},
        {"vst3-surround", false, vst3Bundle (ORVANE_SURROUND_MODULE), {}},
        {"lv2-stereo", true, lv2Folder (ORVANE_STEREO_LV2_MODULE), "https://tessaro.audio/plugins/orvane/stereo"},
        {"lv2-surround", true, lv2Folder (ORVANE_SURROUND_LV2_MODULE), "https://tessaro.audio/plugins/orvane/surround"},
        {"x42", true, "/usr/lib/lv2", "http://gareus.org/oss/lv2/meters#TPnRMSstereo"},
    };
}

/** The formats and the loaded instances of one row. */
struct Instances
{
    juce::VST3PluginFormat vst3;
    std::unique_ptr<juce::LV2PluginFormat> lv2;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> list;
};

bool loadInstances (const Subject& subject, int count, int blockSize, Instances& instances, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::AudioPluginFormat* format = &instances.vst3;

    if (subject.isLv2)
    {
        instances.lv2 = std::make_unique<juce::LV2PluginFormat>();
        instances.lv2->searchPathsForPlugins (juce::FileSearchPath (subject.location), false, false);
        instances.lv2->findAllTypesForFile (found, subject.identifier);
        format = instances.lv2.get();
    }
    else
    {
        instances.vst3.findAllTypesForFile (found, subject.location);
    }

    if (found.size() != 1)
    {
        error = "found " + juce::String (found.size()) + " plug-ins for " + subject.name + " in " + subject.location;
        return false;
    }

    for (int i = 0; i < count; ++i)
    {
        auto instance = format->createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
        if (instance == nullptr)
            return false;
        instance->enableAllBuses();
        instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
        instances.list.push_back (std::move (instance));
    }
    return true;
}

/** Pink noise (Paul Kellet's refined filter of white noise) at about -20 dBFS RMS, different per channel. */
juce::AudioBuffer<float> pinkNoise (int channels, int samples)
{
    juce::AudioBuffer<float> noise (channels, samples);
    for (int c = 0; c < channels; ++c)
    {
        juce::Random random (1000 + c);
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        float* out = noise.getWritePointer (c);
        for (int i = 0; i < samples; ++i)
        {
            const double white = random.nextDouble() * 2.0 - 1.0;
            b0 = 0.99886 * b0 + white * 0.0555179;
            b1 = 0.99332 * b1 + white * 0.0750759;
            b2 = 0.96900 * b2 + white * 0.1538520;
            b3 = 0.86650 * b3 + white * 0.3104856;
            b4 = 0.55000 * b4 + white * 0.5329522;
            b5 = -0.7616 * b5 - white * 0.0168980;
            const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
            b6 = white * 0.115926;
            out[i] = (float)(pink * 0.05);
        }
    }
    return noise;
}

struct Row
{
    double meanPerInstance = 0, p50 = 0, p99 = 0, maximum = 0;
    int overHalf = 0, overDeadline = 0, callbacks = 0;
};

/** Microseconds on the clock the callbacks are timed by. */
double now (bool threadClock)
{
    timespec time{};
    clock_gettime (threadClock ? CLOCK_THREAD_CPUTIME_ID : CLOCK_MONOTONIC, &time);
    return 1.0e6 * (double)time.tv_sec + 1.0e-3 * (double)time.tv_nsec;
}

Row run (std::vector<std::unique_ptr<juce::AudioPluginInstance>>& list, const juce::AudioBuffer<float>& noise,
         int blockSize, bool threadClock)
{
    int channels = 0;
    for (auto& instance : list)
        channels = juce::jmax (channels, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());

    // One buffer per instance, as every insert of a host has its own track.
    std::vector<juce::AudioBuffer<float>> blocks;
    for (size_t i = 0; i < list.size(); ++i)
        blocks.emplace_back (channels, blockSize);
    juce::MidiBuffer midi;

    const double deadline = 1.0e6 * blockSize / sampleRate;
    const int totalCallbacks = noise.getNumSamples() / blockSize;
    const int warmUp = (int)(warmUpSeconds * sampleRate / blockSize);
    std::vector<double> times;
    times.reserve ((size_t)totalCallbacks);

    for (int callback = 0; callback < totalCallbacks; ++callback)
    {
        for (auto& block : blocks)
            for (int c = 0; c < channels; ++c)
                block.copyFrom (c, 0, noise, c % noise.getNumChannels(), callback * blockSize, blockSize);

        const double start = now (threadClock);
        for (size_t i = 0; i < list.size(); ++i)
        {
            midi.clear();
            list[i]->processBlock (blocks[i], midi);
        }
        const double end = now (threadClock);

        if (callback >= warmUp)
            times.push_back (end - start);
    }

    Row row;
    row.callbacks = (int)times.size();
    if (times.empty())
        return row;

    double sum = 0;
    for (double t : times)
    {
        sum += t;
        row.overHalf += t > 0.5 * deadline ? 1 : 0;
        row.overDeadline += t > deadline ? 1 : 0;
    }
    row.meanPerInstance = sum / (double)times.size() / (double)list.size();
    std::sort (times.begin(), times.end());
    const auto at = [&] (double quantile)
    { return times[(size_t)juce::jlimit (0.0, (double)times.size() - 1.0, std::ceil (quantile * (double)times.size()) - 1.0)]; };
    row.p50 = at (0.50);
    row.p99 = at (0.99);
    row.maximum = times.back();
    return row;
}

std::vector<int> parseList (const juce::String& text)
{
    std::vector<int> values;
    for (const auto& item : juce::StringArray::fromTokens (text, ",", {}))
        if (item.getIntValue() > 0)
            values.push_back (item.getIntValue());
    return values;
}

int fail (const juce::String& message)
{
    std::fprintf (stderr, "orvane-hostbench: %s\n", message.toRawUTF8());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    double seconds = 20.0;
    std::vector<int> counts{1, 16}, blockSizes{64, 256, 1024};
    juce::StringArray only;
    int cpu = -1;
    bool threadClock = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String option (argv[i]);
        if (i + 1 >= argc)
            return fail ("option " + option + " needs a value");
        const juce::String value (argv[++i]);
        if (option == "--seconds")
            seconds = value.getDoubleValue();
        else if (option == "--instances")
            counts = parseList (value);
        else if (option == "--blocks")
            blockSizes = parseList (value);
        else if (option == "--only")
            only = juce::StringArray::fromTokens (value, ",", {});
        else if (option == "--cpu")
            cpu = value.getIntValue();
        else if (option == "--clock" && (value == "wall" || value == "thread"))
            threadClock = value == "thread";
        else
            return fail ("unknown option " + option);
    }
    if (seconds <= warmUpSeconds || counts.empty() || blockSizes.empty())
        return fail ("--seconds must exceed " + juce::String (warmUpSeconds) + ", --instances and --blocks must list positive numbers");

    if (cpu < 0)
        cpu = sched_getcpu();
    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET (cpu, &set);
    if (pthread_setaffinity_np (pthread_self(), sizeof (set), &set) != 0)
        return fail ("cannot pin the thread to core " + juce::String (cpu));

    const auto noise = pinkNoise (6, (int)(seconds * sampleRate));
    std::printf ("48000 Hz, pink noise, %.1f s per row (first %.1f s left out), one thread pinned to core %d; times in us (%s)\n",
                 seconds, warmUpSeconds, cpu, threadClock ? "the thread's CPU time" : "wall clock");
    std::printf ("%-14s %4s %6s %9s %11s %9s %9s %9s %7s %7s %9s\n", "plug-in", "K", "block", "deadline",
                 "mean/inst", "p50", "p99", "max", ">50%", ">100%", "callbacks");

    for (const auto& subject : allSubjects())
    {
        if (!only.isEmpty() && !only.contains (subject.name))
            continue;

        for (int blockSize : blockSizes)
            for (int count : counts)
            {
                Instances instances;
                juce::String error;
                if (!loadInstances (subject, count, blockSize, instances, error))
                {
                    std::printf ("%-14s %4d %6d   not loaded: %s\n", subject.name.toRawUTF8(), count, blockSize,
                                 error.toRawUTF8());
                    continue;
                }

                const auto row = run (instances.list, noise, blockSize, threadClock);
                std::printf ("%-14s %4d %6d %9.0f %11.1f %9.1f %9.1f %9.1f %7d %7d %9d\n", subject.name.toRawUTF8(),
                             count, blockSize, 1.0e6 * blockSize / sampleRate, row.meanPerInstance, row.p50, row.p99,
                             row.maximum, row.overHalf, row.overDeadline, row.callbacks);
                std::fflush (stdout);

                for (auto& instance : instances.list)
                    instance->releaseResources();
            }
    }
    return 0;
}
