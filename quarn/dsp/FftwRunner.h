#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>

namespace quarn::dsp
{
/** Binds the single-precision FFTW library at run time and owns the arrays and plans of one
    real FFT convolution of fftSize = 2 × bufferSize points, with a multi-channel chunk buffer and
    its overlap-add tails.

    The library is loaded from "orvane/fftw/" beside the running module (the plug-in file, or the
    executable of a tool or test). When it is missing the "Missing library" message is shown (or,
    without a display, written to the debug output) once by this object, and the object never calls
    into the library: its convolutions yield silence. Beyond the seven functions it needs, the
    complex transform "fftwf_plan_dft_1d" is looked up too: a subclass may filter two channels by
    one complex transform when the library has it (planPairedTransforms).

    Threads: construction and destruction (all FFTW planning) on the thread that prepares the
    processor; reset and the convolution on the audio thread. Nothing is shared between objects.
*/
class FftwRunner
{
public:
    /** FFTW's single-precision complex value: real part first. */
    struct Complex
    {
        float re, im;
    };

    /** Binds the library from the default location and plans transforms of 2 × bufferSize points. */
    FftwRunner (int numberOfChannels, int bufferSize);
    /** Binds the library from the given file (tests point it elsewhere) and plans the transforms.
        Without planFullSizeTransforms only the kernel array is made: for a subclass that designs the
        kernel here but convolves by smaller transforms of its own. */
    FftwRunner (int numberOfChannels, int bufferSize, const juce::File& libraryFile, bool planFullSizeTransforms = true);
    /** Destroys the plans and arrays through the library, then closes it. */
    virtual ~FftwRunner();

    /** Sets the chunk buffer and the overlap-add tails to silence. Audio thread. */
    virtual void reset() noexcept;

    //==============================================================================
    /** True when the library was found and all seven functions were resolved. */
    bool isLibraryLoaded() const noexcept { return fftExecute != nullptr; }
    /** The library file this object tried to open. */
    const juce::File& getLibraryFile() const noexcept { return libraryFile; }

    /** "orvane/fftw/<library file>" beside the running module. */
    static juce::File getDefaultLibraryFile();
    /** Allows or forbids the blocking message box (when forbidden, or without a display, the message is logged). */
    static void setMissingLibraryMessageBoxAllowed (bool allowed) noexcept;

    //==============================================================================
    /** Where measured plans are kept between runs: "orvane/fftwf-wisdom" in $XDG_CACHE_HOME, or in
        ~/.cache when that is unset or not an absolute path. */
    static juce::File getDefaultWisdomFile();
    /** Loads the plans measured by earlier runs (FFTW's wisdom) from the file into the library, so
        that the measuring planner finds them at once. A missing or unreadable file, one written on
        another processor, or one the library rejects is ignored: plans are then measured as usual.
        Returns true when wisdom was loaded. Any thread but the audio thread. */
    static bool importWisdom (const juce::File& wisdomFile = getDefaultWisdomFile(), const juce::File& libraryFile = getDefaultLibraryFile());
    /** Stores the library's wisdom in the file when it holds plans the file lacks; the file is written
        beside its place and renamed over it, so a reader never sees half of it. Returns true when the
        file holds the library's wisdom afterwards. Any thread but the audio thread. */
    static bool exportWisdom (const juce::File& wisdomFile = getDefaultWisdomFile(), const juce::File& libraryFile = getDefaultLibraryFile());

protected:
    using Plan = struct FftwPlanOpaque*;

    /** Resolved library functions, in the order they are looked up; all null without the library. */
    float* (*fftAllocReal) (size_t) = nullptr;
    Complex* (*fftAllocComplex) (size_t) = nullptr;
    void (*fftFree) (void*) = nullptr;
    Plan (*fftPlanRealToComplex) (int, float*, Complex*, unsigned) = nullptr;
    Plan (*fftPlanComplexToReal) (int, Complex*, float*, unsigned) = nullptr;
    void (*fftDestroyPlan) (Plan) = nullptr;
    void (*fftExecute) (const Plan) = nullptr;
    /** Optional: the complex transform of the paired convolution; null when the library lacks it. */
    Plan (*fftPlanComplex) (int, Complex*, Complex*, int, unsigned) = nullptr;

    /** FFTW's transform directions. */
    static constexpr int forwardSign = -1;
    static constexpr int backwardSign = 1;

    /** FFTW's measuring planner. */
    static constexpr unsigned planMeasure = 0;

    juce::DynamicLibrary library;
    juce::File libraryFile;
    float* kernel = nullptr;
    Complex* kernelSpectrum = nullptr;
    Plan kernelPlan = nullptr;
    float* samples = nullptr;
    Complex* spectrum = nullptr;
    Plan forwardPlan = nullptr;
    Plan inversePlan = nullptr;

    /** The paired convolution (two channels as one complex signal): fftSize complex values each,
        the kernel's full spectrum and the two complex plans; null until planPairedTransforms. */
    Complex* kernelFullSpectrum = nullptr;
    Complex* pairedSamples = nullptr;
    Complex* pairedSpectrum = nullptr;
    Plan pairedForwardPlan = nullptr;
    Plan pairedInversePlan = nullptr;

    /** Makes the arrays and plans of the paired convolution, when the library has the complex
        transform. Preparing thread. */
    void planPairedTransforms();
    /** Extends kernelSpectrum to kernelFullSpectrum (the kernel is real, so its spectrum is Hermitian). */
    void updateKernelFullSpectrum() noexcept;

    /** The transform of a real signal of 2·N points mirrors itself: bin 2N − k is the conjugate of bin
        k. Fills bins N + 1 … 2N − 1 of spectrum from bins 1 … N − 1, in place. */
    static void mirrorRealSpectrum (Complex* spectrum, int N) noexcept;

    const int numberOfChannels;
    const int bufferSize;
    const int fftSize;
    const int halfFftSize;

    /** The chunk being processed, filtered in place: channels × bufferSize. */
    juce::AudioBuffer<float> sampleBuffer;
    /** Per channel, the second half of the previous convolution result. */
    juce::AudioBuffer<float> overlapAddSamples;

    /** Held while plans are made or destroyed: FFTW's planner serves one thread at a time, and
        several instances may prepare at once. Never taken on the audio thread (executing a plan
        needs no lock). */
    struct ScopedPlanning
    {
        ScopedPlanning();
        ~ScopedPlanning();
        JUCE_DECLARE_NON_COPYABLE (ScopedPlanning)
    };

    /** Releases a plan or array through the library; null is ignored. */
    void destroyPlan (Plan plan) noexcept;
    void freeArray (void* array) noexcept;

private:
    void bindLibrary();
    void showMissingLibraryMessage() const;

    static std::atomic<bool> messageBoxAllowed;

    JUCE_DECLARE_NON_COPYABLE (FftwRunner)
};
} // namespace quarn::dsp
