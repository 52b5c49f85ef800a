/*
 * Builds the headline and text pairs of the About window from fixed strings and the version
 * constant. The pairs keep the order in which they are set, so moving a set call moves its
 * chapter.
 */
#include "plugin/ui/OrvaneAboutChapters.h"

namespace orvane
{

juce::StringPairArray OrvaneAboutChapters::create()
{
    // Because keys ignore case, setting a second headline that differs only in case would replace
    // the first one's text instead of adding a chapter.
    juce::StringPairArray chapters (true);

    chapters.set (juce::String ("Orvane") + " v" + version + " (VST3)",
                  "Orvane implements a K-System meter as defined by "
                  "Bob Katz, the author of the K-System.\n");

    // The project keeps no list of people: one line stands for everyone who worked on it.
    chapters.set ("Contributors", "Orvane contributors\n");
    chapters.set ("Beta testing and ideas", "Orvane beta testers\n");
    chapters.set ("Thanks",
                  "Thanks to Bob Katz for the K-System, to all contributors and beta testers, and to "
                  "the open-source community.\n\nThank you for using free software!\n");
    chapters.set ("Libraries", "FFTW\nJUCE\nVST\n");
    chapters.set ("Trademarks",
                  "VST is a trademark of Steinberg Media Technologies GmbH, registered in Europe and "
                  "other countries.\n");

    return chapters;
}
} // namespace orvane
