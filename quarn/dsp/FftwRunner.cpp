#include "quarn/dsp/FftwRunner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#ifndef ORVANE_FFTW_FILE_NAME
#define ORVANE_FFTW_FILE_NAME "libfftw3f.so.3"
#endif

namespace quarn::dsp
{
std::atomic<bool> FftwRunner::messageBoxAllowed{true};

namespace
{
template <typename Function>
bool resolve (juce::DynamicLibrary& library, const char* name, Function& function)
{
    function = reinterpret_cast<Function> (library.getFunction (name));
    return function != nullptr;
}

std::mutex& plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// FFTW remembers its measured plans only while it stays loaded. One extra reference for the life of
// the module keeps it loaded between a release and the next prepare, so that only the first prepare
// of a process pays for measuring the plans (and wisdom loaded from a file stays).
void keepLibraryLoaded (const juce::File& libraryFile)
{
    static juce::DynamicLibrary processReference (libraryFile.getFullPathName());
}

// The first line of a wisdom file names the processor it was measured on: plans measured elsewhere
// may be slow here, or name vector code this processor lacks.
juce::String wisdomHeader()
{
    return "orvane fftwf wisdom for " + juce::SystemStats::getCpuVendor() + " " + juce::SystemStats::getCpuModel() + " (" + juce::String (juce::SystemStats::getNumCpus()) + " cpus)";
}

constexpr juce::int64 largestWisdomFileBytes = 4 * 1024 * 1024;

// The wisdom last read from or written to the file; guarded by the planner's mutex.
std::string& knownWisdom()
{
    static std::string wisdom;
    return wisdom;
}

// The library's wisdom as text, through its character callback; empty without the function.
std::string exportWisdomText (juce::DynamicLibrary& library)
{
    using WriteChar = void (*) (char, void*);
    void (*exportWisdom) (WriteChar, void*) = nullptr;
    if (!resolve (library, "fftwf_export_wisdom", exportWisdom))
        return {};
    std::string text;
    exportWisdom ([] (char c, void* data)
                  { static_cast<std::string*> (data)->push_back (c); },
                  &text);
    return text;
}
} // namespace

FftwRunner::FftwRunner (int channels, int size) :
    FftwRunner (channels, size, getDefaultLibraryFile())
{
}

FftwRunner::FftwRunner (int channels, int size, const juce::File& file, bool planFullSizeTransforms) :
    libraryFile (file),
    numberOfChannels (juce::jmax (channels, 0)),
    bufferSize (juce::jmax (size, 1)),
    fftSize (2 * bufferSize),
    halfFftSize (bufferSize + 1),
    sampleBuffer (numberOfChannels, bufferSize),
    overlapAddSamples (numberOfChannels, bufferSize)
{
    sampleBuffer.clear();
    overlapAddSamples.clear();
    bindLibrary();

    if (!isLibraryLoaded())
        return;

    // The measuring planner may overwrite the arrays, so they are filled only after planning.
    kernel = fftAllocReal ((size_t)fftSize);
    if (planFullSizeTransforms)
    {
        const ScopedPlanning planning;
        kernelSpectrum = fftAllocComplex ((size_t)halfFftSize);
        kernelPlan = fftPlanRealToComplex (fftSize, kernel, kernelSpectrum, planMeasure);
        samples = fftAllocReal ((size_t)fftSize);
        spectrum = fftAllocComplex ((size_t)halfFftSize);
        forwardPlan = fftPlanRealToComplex (fftSize, samples, spectrum, planMeasure);
        inversePlan = fftPlanComplexToReal (fftSize, spectrum, samples, planMeasure);
        std::fill (samples, samples + fftSize, 0.0f);
    }
    std::fill (kernel, kernel + fftSize, 0.0f);
}

FftwRunner::~FftwRunner()
{
    if (isLibraryLoaded())
    {
        const ScopedPlanning planning;
        destroyPlan (kernelPlan);
        freeArray (kernel);
        freeArray (kernelSpectrum);
        destroyPlan (forwardPlan);
        destroyPlan (inversePlan);
        freeArray (samples);
        freeArray (spectrum);
        destroyPlan (pairedForwardPlan);
        destroyPlan (pairedInversePlan);
        freeArray (kernelFullSpectrum);
        freeArray (pairedSamples);
        freeArray (pairedSpectrum);
    }

    fftAllocReal = nullptr;
    fftAllocComplex = nullptr;
    fftFree = nullptr;
    fftPlanRealToComplex = nullptr;
    fftPlanComplexToReal = nullptr;
    fftDestroyPlan = nullptr;
    fftExecute = nullptr;
    fftPlanComplex = nullptr;
    sampleBuffer.setSize (0, 0);
    overlapAddSamples.setSize (0, 0);
    library.close();
}

void FftwRunner::planPairedTransforms()
{
    if (!isLibraryLoaded() || fftPlanComplex == nullptr || pairedForwardPlan != nullptr || forwardPlan == nullptr)
        return;

    const ScopedPlanning planning;
    kernelFullSpectrum = fftAllocComplex ((size_t)fftSize);
    pairedSamples = fftAllocComplex ((size_t)fftSize);
    pairedSpectrum = fftAllocComplex ((size_t)fftSize);
    pairedForwardPlan = fftPlanComplex (fftSize, pairedSamples, pairedSpectrum, forwardSign, planMeasure);
    pairedInversePlan = fftPlanComplex (fftSize, pairedSpectrum, pairedSamples, backwardSign, planMeasure);
    std::fill (pairedSamples, pairedSamples + fftSize, Complex{0.0f, 0.0f});
    updateKernelFullSpectrum();
}

void FftwRunner::updateKernelFullSpectrum() noexcept
{
    if (kernelFullSpectrum == nullptr || kernelSpectrum == nullptr)
        return;
    std::copy (kernelSpectrum, kernelSpectrum + halfFftSize, kernelFullSpectrum);
    mirrorRealSpectrum (kernelFullSpectrum, bufferSize);
}

void FftwRunner::mirrorRealSpectrum (Complex* spectrum, int N) noexcept
{
    float* values = &spectrum[0].re;
    const int bins = 2 * N;
    int k = 1;
#if defined(__SSE2__)
    // Two bins at a time: bins k and k + 1, reversed and conjugated, become bins 2N − k − 1 and 2N − k.
    const __m128 negateImaginary = _mm_set_ps (-0.0f, 0.0f, -0.0f, 0.0f);
    for (; k + 2 <= N; k += 2)
    {
        const __m128 v = _mm_loadu_ps (values + 2 * k);
        const __m128 reversed = _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2));
        _mm_storeu_ps (values + 2 * (bins - k - 1), _mm_xor_ps (reversed, negateImaginary));
    }
#endif
    for (; k < N; ++k)
        spectrum[bins - k] = {spectrum[k].re, -spectrum[k].im};
}

FftwRunner::ScopedPlanning::ScopedPlanning()
{
    plannerMutex().lock();
}
FftwRunner::ScopedPlanning::~ScopedPlanning()
{
    plannerMutex().unlock();
}

void FftwRunner::destroyPlan (Plan plan) noexcept
{
    if (plan != nullptr && fftDestroyPlan != nullptr)
        fftDestroyPlan (plan);
}

void FftwRunner::freeArray (void* array) noexcept
{
    if (array != nullptr && fftFree != nullptr)
        fftFree (array);
}

void FftwRunner::reset() noexcept
{
    sampleBuffer.clear();
    overlapAddSamples.clear();
}

//==============================================================================
juce::File FftwRunner::getDefaultLibraryFile()
{
    // For a shared library the framework finds its own module through dladdr, so this is the
    // plug-in file inside a loaded bundle and the executable file of a tool or test.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getSiblingFile ("orvane/fftw/" ORVANE_FFTW_FILE_NAME);
}

void FftwRunner::setMissingLibraryMessageBoxAllowed (bool allowed) noexcept
{
    messageBoxAllowed = allowed;
}

juce::File FftwRunner::getDefaultWisdomFile()
{
    const auto cacheHome = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    const auto cache = juce::File::isAbsolutePath (cacheHome) ? juce::File (cacheHome)
                                                              : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
    return cache.getChildFile ("orvane/fftwf-wisdom");
}

bool FftwRunner::importWisdom (const juce::File& wisdomFile, const juce::File& libraryFile)
{
    juce::DynamicLibrary library;
    int (*importFromString) (const char*) = nullptr;
    if (!library.open (libraryFile.getFullPathName()) || !resolve (library, "fftwf_import_wisdom_from_string", importFromString))
        return false;

    if (!wisdomFile.existsAsFile() || wisdomFile.getSize() > largestWisdomFileBytes)
        return false;
    const auto content = wisdomFile.loadFileAsString();
    if (content.upToFirstOccurrenceOf ("\n", false, false) != wisdomHeader())
        return false;

    const ScopedPlanning planning;
    // FFTW keeps its earlier wisdom when it rejects a text, so a corrupt file does no harm.
    if (importFromString (content.fromFirstOccurrenceOf ("\n", false, false).toRawUTF8()) == 0)
        return false;
    keepLibraryLoaded (libraryFile);
    knownWisdom() = exportWisdomText (library);
    return true;
}

bool FftwRunner::exportWisdom (const juce::File& wisdomFile, const juce::File& libraryFile)
{
    juce::DynamicLibrary library;
    if (!library.open (libraryFile.getFullPathName()))
        return false;

    const ScopedPlanning planning;
    const auto wisdom = exportWisdomText (library);
    if (wisdom.empty())
        return false;
    if (wisdom == knownWisdom() && wisdomFile.existsAsFile())
        return true;

    if (!wisdomFile.getParentDirectory().createDirectory())
        return false;
    juce::TemporaryFile temporary (wisdomFile, juce::TemporaryFile::useHiddenFile);
    if (!temporary.getFile().replaceWithText (wisdomHeader() + "\n" + juce::String (wisdom), false, false, "\n") || !temporary.overwriteTargetFileWithTemporary())
        return false;
    knownWisdom() = wisdom;
    return true;
}

void FftwRunner::bindLibrary()
{
    if (library.open (libraryFile.getFullPathName()))
    {
        // All seven or none: a file that lacks one of them is treated like a missing library.
        const bool complete = resolve (library, "fftwf_alloc_real", fftAllocReal) && resolve (library, "fftwf_alloc_complex", fftAllocComplex) && resolve (library, "fftwf_free", fftFree) && resolve (library, "fftwf_plan_dft_r2c_1d", fftPlanRealToComplex) && resolve (library, "fftwf_plan_dft_c2r_1d", fftPlanComplexToReal) && resolve (library, "fftwf_destroy_plan", fftDestroyPlan) && resolve (library, "fftwf_execute", fftExecute);
        if (complete)
        {
            resolve (library, "fftwf_plan_dft_1d", fftPlanComplex);
            keepLibraryLoaded (libraryFile);
            return;
        }

        fftAllocReal = nullptr;
        fftAllocComplex = nullptr;
        fftFree = nullptr;
        fftPlanRealToComplex = nullptr;
        fftPlanComplexToReal = nullptr;
        fftDestroyPlan = nullptr;
        fftExecute = nullptr;
        library.close();
    }

    showMissingLibraryMessage();
}

void FftwRunner::showMissingLibraryMessage() const
{
    const auto text = "Could not find the FFTW library at\n" + libraryFile.getFullPathName();
    juce::Logger::outputDebugString ("[Orvane] Missing library: " + text.replace ("\n", " "));

    // A blocking box needs a display and the message thread; anywhere else it would hang or crash.
    if (!messageBoxAllowed || !hasDisplay())
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
        juce::NativeMessageBox::showMessageBox (juce::MessageBoxIconType::WarningIcon, "Missing library", text);
    else if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Missing library", text);
}
} // namespace quarn::dsp
