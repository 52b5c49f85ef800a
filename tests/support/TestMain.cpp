// One GoogleTest main for the unit tests: JUCE's message manager exists for the whole run, so
// components, images, fonts and action messages work in every test without a display.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
