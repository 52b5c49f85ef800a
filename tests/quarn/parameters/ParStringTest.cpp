// A text parameter read by a host saving its state on one thread while the message thread sets it:
// every read is one whole text that was set (the race detector checks the hand-over in CI).
#include <gtest/gtest.h>
#include "quarn/parameters/ParString.h"

#include <atomic>
#include <thread>

using quarn::parameters::ParString;

TEST (ParString, TextSetOnOneThreadIsReadWholeOnAnother)
{
    const juce::ReferenceCountedObjectPtr<ParString> skin (new ParString ("Default"));
    skin->setDisplayName ("Skin");
    const juce::StringArray names{"Default", "A much longer skin name than the default one"};

    std::atomic<bool> done{false};
    std::thread host ([&]
                      {
                          while (! done)
                          {
                              juce::XmlElement settings ("S");
                              skin->writeXml (settings);
                              EXPECT_TRUE (names.contains (settings.getChildElement (0)->getStringAttribute ("value")));
                              EXPECT_TRUE (names.contains (skin->displayText()));
                          } });

    for (int i = 0; i < 20000; ++i)
        skin->setDisplayText (names[i % 2]);
    done = true;
    host.join();
    EXPECT_TRUE (skin->isChanged());
}
