/*
 * Collects up to three problem texts, about the FFTW library, the skin and the sample rate, and
 * draws them as one band over the parent. Each text has its own field, where an empty string means
 * no problem, and getLines gathers the others in a fixed order. Checking or setting a problem does
 * not touch the screen: the owner calls placeInParent afterwards, which sizes, shows or hides the
 * band.
 */
#include "plugin/ui/EditorNotice.h"

namespace orvane
{

namespace
{
/** The functions the meters' FFT binding needs; a file without one of them is no use to it. */
const char* const requiredFftwFunctions[] = {"fftwf_alloc_real", "fftwf_alloc_complex", "fftwf_free",
                                             "fftwf_plan_dft_r2c_1d", "fftwf_plan_dft_c2r_1d",
                                             "fftwf_destroy_plan", "fftwf_execute"};

constexpr float textHeight = 14.0f;
// With two rows per problem and the margins, one problem takes 2 * 6 + 2 * 18 = 48 pixels and
// three take 120, which is minimumParentHeight.
constexpr int lineHeight = 18;
constexpr int margin = 6;
const juce::Colour noticeBackground{0xe0a01010};
} // namespace

EditorNotice::EditorNotice()
{
    // The band lies over the editor's controls, so clicks have to pass through to them.
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

juce::String EditorNotice::describeFftwProblem (const juce::File& libraryFile)
{
    const auto path = libraryFile.getFullPathName();

    if (!libraryFile.existsAsFile())
        return "FFTW library missing: " + path + ". Average and true peak are not measured.";

    // Local on purpose: its destructor closes the library again on each return path.
    juce::DynamicLibrary library;

    if (!library.open (path))
        return "FFTW library cannot be loaded: " + path + ". Average and true peak are not measured.";

    // Stops at the first function that is not found, so the text names one even if several are
    // absent.
    for (auto* name : requiredFftwFunctions)
        if (library.getFunction (name) == nullptr)
            return "FFTW library lacks " + juce::String (name) + ": " + path + ". Average and true peak are not measured.";

    return {};
}

void EditorNotice::checkFftwLibrary (const juce::File& libraryFile)
{
    fftwProblem = describeFftwProblem (libraryFile);

    if (fftwProblem.isNotEmpty())
        juce::Logger::outputDebugString ("[Orvane] editor: " + fftwProblem);
}

void EditorNotice::setNoUsableSkin (const juce::File& skinsDirectory)
{
    skinProblem = skinsDirectory == juce::File() ? juce::String()
                                                 : "No usable skin in " + skinsDirectory.getFullPathName() + ".";
}

// The rate is part of the compared text, so a move between two unsupported rates counts as a
// change, while one between two supported rates does not.
bool EditorNotice::setSampleRate (double sampleRate, bool supported)
{
    const auto text = supported ? juce::String()
                                : "Sample rate of " + juce::String (sampleRate) + " Hz not supported: the audio passes unmeasured.";
    if (text == sampleRateProblem)
        return false;
    sampleRateProblem = text;
    return true;
}

juce::StringArray EditorNotice::getLines() const
{
    juce::StringArray lines;

    for (const auto& line : {fftwProblem, skinProblem, sampleRateProblem})
        if (line.isNotEmpty())
            lines.add (line);

    return lines;
}

void EditorNotice::placeInParent()
{
    auto* parent = getParentComponent();
    const auto lines = getLines();

    if (parent == nullptr || lines.isEmpty())
    {
        setVisible (false);
        return;
    }

    // Only grows the parent, and does so before its size is read for the band's bounds.
    if (skinProblem.isNotEmpty())
        parent->setSize (juce::jmax (parent->getWidth(), minimumParentWidth),
                         juce::jmax (parent->getHeight(), minimumParentHeight));

    // Long paths wrap: room for each line to take two.
    setBounds (0, 0, parent->getWidth(), juce::jmin (parent->getHeight(), 2 * margin + 2 * lineHeight * lines.size()));
    setVisible (true);
    toFront (false);
    // A changed text in an unchanged, already visible band would not be redrawn otherwise.
    repaint();
}

void EditorNotice::paint (juce::Graphics& g)
{
    g.fillAll (noticeBackground);
    g.setColour (juce::Colours::white);
    g.setFont (textHeight);
    // Two rows per problem match the height set in placeInParent; the scale of 1.0 forbids
    // squeezing the letters.
    g.drawFittedText (getLines().joinIntoString ("\n"), getLocalBounds().reduced (margin), juce::Justification::topLeft,
                      2 * getLines().size(), 1.0f);
}
} // namespace orvane
