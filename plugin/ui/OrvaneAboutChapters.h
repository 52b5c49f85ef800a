#pragma once

#include "plugin/interface/OrvaneVersion.h"

#include <juce_core/juce_core.h>

namespace orvane
{

/** The chapters of Orvane's About window, in the order shown: the product line, "Contributors",
    "Beta testing and ideas", "Thanks", "Libraries" and "Trademarks". The editor builds them when its
    About button is pressed and hands them to quarn::widgets::WindowAboutContent::openDialog. */
struct OrvaneAboutChapters
{
    /** The plug-in version shown in the first headline. */
    static constexpr const char* version = orvaneVersion;

    /** The chapters as headline and text pairs (keys compared without regard to case). */
    static juce::StringPairArray create();
};
} // namespace orvane
