#pragma once

#include "quarn/parameters/Parameter.h"

namespace quarn::parameters
{

/** A free-text parameter (a file path, a skin name). Its numbers stay 0; only the text changes.
    The text is set on the message thread and read there and by a host saving its state on another
    thread: a lock guards it, which the audio thread never touches (it reads no text). */
class ParString : public virtual Parameter
{
public:
    /** Creates the parameter holding the given text; its change flag is set. */
    explicit ParString (const juce::String& initialText);

    void setDefaultRealValue (float, bool) override {}
    void setNormalizedValue (float) override {}
    void setRealValue (float) override {}
    /** The text value. */
    juce::String displayText() const override;
    /** Stores the text; sets the change flag when it differs (case-sensitive). */
    void setDisplayText (const juce::String& newText) override;
    float normalizedFromText (const juce::String&) const override { return 0.0f; }
    juce::String textFromNormalized (float) const override { return {}; }
    /** Takes the text of its element's "value" (empty when absent); keeps the text without an element. */
    void readXml (const juce::XmlElement& parent) override;
    /** Appends its element with the text as "value". */
    void writeXml (juce::XmlElement& parent) const override;

private:
    juce::CriticalSection textLock;
    juce::String text;
};

} // namespace quarn::parameters
