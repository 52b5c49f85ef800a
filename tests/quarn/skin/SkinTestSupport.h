#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <sstream>

namespace quarn::skin::test
{

/** Captures the debug output (which goes to std::cerr on Linux) for as long as it lives. */
class DebugOutputCapture
{
public:
    DebugOutputCapture() : previous (std::cerr.rdbuf (captured.rdbuf())) {}
    ~DebugOutputCapture() { std::cerr.rdbuf (previous); }

    /** Every line written so far. */
    juce::StringArray lines() const
    {
        juce::StringArray result;
        result.addLines (juce::String (captured.str()));
        result.removeEmptyStrings();
        return result;
    }

    /** How many lines contain the text. */
    int count (const juce::String& text) const
    {
        int n = 0;
        for (const auto& line : lines())
            n += line.contains (text) ? 1 : 0;
        return n;
    }

    /** All lines, for failure messages. */
    std::string text() const { return captured.str(); }

private:
    std::ostringstream captured;
    std::streambuf* previous;
};

/** A temporary folder in which a test writes a skin file and its images. */
class SkinFolder
{
public:
    SkinFolder() : folder (juce::File::createTempFile ("skin-test"))
    {
        folder.createDirectory();
    }

    ~SkinFolder() { folder.deleteRecursively(); }

    /** The folder itself. */
    const juce::File& getFolder() const { return folder; }

    /** Writes a skin file with the given text. */
    juce::File writeSkin (const juce::String& xml, const juce::String& fileName = "Test.skin") const
    {
        const auto file = folder.getChildFile (fileName);
        file.replaceWithText (xml);
        return file;
    }

    /** Writes a PNG image of one colour (alpha included) into a sub-folder (empty: the folder itself). */
    juce::File writeImage (const juce::String& path, int width, int height,
                           juce::Colour colour = juce::Colours::white) const
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), colour);
        const auto file = folder.getChildFile (path);
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
        return file;
    }

private:
    juce::File folder;
};

} // namespace quarn::skin::test
