/*
 * Builds a processor of each variant and checks its name, and that the stereo one reports 1024
 * samples of latency before prepareToPlay.
 */
#include <gtest/gtest.h>
#include "plugin/OrvaneAudioProcessor.h"

using namespace orvane;

TEST (OrvaneAudioProcessorIdentity, NamesFollowTheBuildVariant)
{
    OrvaneAudioProcessor stereo (OrvaneBuildVariant::stereo());
    OrvaneAudioProcessor surround (OrvaneBuildVariant::surround());
    EXPECT_EQ (stereo.getName(), "Orvane (Stereo)");
    EXPECT_EQ (surround.getName(), "Orvane (Surround)");
    EXPECT_EQ (stereo.getLatencySamples(), 1024);
}
