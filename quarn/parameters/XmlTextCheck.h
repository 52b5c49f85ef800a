#pragma once

#include <juce_core/juce_core.h>

namespace quarn::parameters
{
/** Checks on XML text from outside (saved states, skin files) that the framework's parser cannot be
    trusted with. Any thread; no allocation beyond the text's own. */
class XmlTextCheck
{
public:
    /** True when the text holds a processing instruction ("<?") anywhere but as the XML declaration
        at its very start. The framework's parser loops forever on a processing instruction followed
        by text inside an element, and neither states nor skins ever contain one. */
    static bool hasProcessingInstructionAfterDeclaration (const juce::String& text);
};
} // namespace quarn::parameters
