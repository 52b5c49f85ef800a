// Renders the meter widget demonstration board into a PNG file: orvane-widget-demo OUTPUT.png
#include "WidgetDemoBoard.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orvane-widget-demo OUTPUT.png" << std::endl;
        return 2;
    }

    // Declared before the board, so JUCE is running before the first component exists and shuts
    // down after the last is gone.
    juce::ScopedJuceInitialiser_GUI juce;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    WidgetDemoBoard board;
    // At scale 2 the board of 740 by 530 becomes an image of 1480 by 1060 pixels.
    const auto image = board.createComponentSnapshot (board.getLocalBounds(), true, 2.0f);

    file.getParentDirectory().createDirectory();
    // JUCE's FileOutputStream writes at the end of an existing file, so an old picture must go
    // first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream (image, stream))
    {
        std::cerr << "cannot write " << file.getFullPathName() << std::endl;
        return 1;
    }

    std::cout << file.getFullPathName() << std::endl;
    return 0;
}
