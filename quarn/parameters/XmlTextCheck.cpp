/*
 * Searches XML text for a "<?" beyond an opening one.
 */
#include "quarn/parameters/XmlTextCheck.h"

namespace quarn::parameters
{
bool XmlTextCheck::hasProcessingInstructionAfterDeclaration (const juce::String& text)
{
    const auto body = text.trimStart();
    // Starting at 2 steps over the opening "<?", which would otherwise match at position 0.
    const int searchFrom = body.startsWith ("<?") ? 2 : 0;
    return body.indexOf (searchFrom, "<?") >= 0;
}
} // namespace quarn::parameters
