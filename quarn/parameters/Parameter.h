#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <cstdint>

namespace quarn::parameters
{

/** One setting of the plug-in, held as a normalised value (0..1, what the host automates and stores)
    and as a real value in the setting's own units, with a default in both forms, a display name, the
    XML tag derived from that name and a change flag.

    The current value is one atomic holding both forms, and the change flag another, written and read
    whole without locks: a host may set a value on any thread while the audio thread and the editor
    read it, and no reader sees the real value of one setting with the normalised value of another.
    Names belong to the message thread. */
class Parameter : public juce::SingleThreadedReferenceCountedObject
{
public:
    Parameter() = default;
    /** Releases the names. */
    ~Parameter() override = default;

    //==============================================================================
    /** The display name, trimmed. */
    virtual juce::String displayName() const { return name; }
    /** Stores the name trimmed and derives the XML tag from it (message thread). */
    virtual void setDisplayName (const juce::String& newName);
    /** The element name of this parameter in the settings XML. */
    virtual juce::String xmlTag() const { return tag; }

    //==============================================================================
    /** The default in normalised form (0..1). */
    virtual float defaultNormalizedValue() const { return defaultNormalized.load (std::memory_order_relaxed); }
    /** The default in the parameter's own units. */
    virtual float defaultRealValue() const { return defaultReal.load (std::memory_order_relaxed); }
    /** True when the default normalised value is not 0. */
    virtual bool defaultIsOn() const { return defaultNormalizedValue() != 0.0f; }
    /** The default real value rounded half away from zero. */
    virtual int defaultRealValueRounded() const { return roundHalfAwayFromZero (defaultRealValue()); }
    /** Sets the default from a real value; with applyNow the current value follows. */
    virtual void setDefaultRealValue (float value, bool applyNow) = 0;

    //==============================================================================
    /** The current value in both forms, read together. */
    struct Values
    {
        float normalized, real;
    };

    /** The current value in both forms, from one setting (any thread). */
    Values values() const noexcept { return unpack (current.load (std::memory_order_relaxed)); }
    /** The current value in normalised form (any thread). */
    virtual float normalizedValue() const { return values().normalized; }
    /** The current value in the parameter's own units (any thread). */
    virtual float realValue() const { return values().real; }
    /** Sets the current value from a normalised value (any thread). */
    virtual void setNormalizedValue (float value) = 0;
    /** Sets the current value from a real value (any thread). */
    virtual void setRealValue (float value) = 0;
    /** The real value rounded half away from zero. */
    virtual int realValueRounded() const { return roundHalfAwayFromZero (realValue()); }
    /** Sets the real value from an integer. */
    virtual void setRealValueRounded (int value) { setRealValue ((float)value); }
    /** True when the normalised value is not 0. */
    virtual bool isOn() const { return normalizedValue() != 0.0f; }

    //==============================================================================
    /** The text shown for the current value. */
    virtual juce::String displayText() const { return textFromNormalized (normalizedValue()); }
    /** Sets the value from a text as shown by displayText(). */
    virtual void setDisplayText (const juce::String& text) { setNormalizedValue (normalizedFromText (text)); }
    /** The normalised value a text stands for. */
    virtual float normalizedFromText (const juce::String& text) const = 0;
    /** The text shown for a normalised value. */
    virtual juce::String textFromNormalized (float value) const = 0;

    //==============================================================================
    /** True after the value changed and until clearChanged() (any thread). */
    virtual bool isChanged() const { return changed.load (std::memory_order_relaxed); }
    /** Clears the change flag (any thread). */
    virtual void clearChanged() { changed.store (false, std::memory_order_relaxed); }
    /** Sets the value from this parameter's child element of the settings element; a missing element
        restores the default. */
    virtual void readXml (const juce::XmlElement& parent);
    /** Appends this parameter's element to the settings element. */
    virtual void writeXml (juce::XmlElement& parent) const;
    /** Sets the change flag (any thread). */
    virtual void markChanged() { changed.store (true, std::memory_order_relaxed); }

    //==============================================================================
    /** Rounds half away from zero, in float; NaN gives 0 and values beyond the int range give its ends. */
    static int roundHalfAwayFromZero (float value) noexcept;
    /** A number's text with an exponent of more than six digits cut to 999999 (the same number). */
    static juce::String withBoundedExponent (const juce::String& numberText);
    /** The XML tag for a display name: lower case, only [a-z0-9_ ], spaces as underscores, and one
        pass that turns each "__" into "_". */
    static juce::String tagFromName (const juce::String& displayName);

protected:
    /** The first child of parent whose tag matches this parameter's tag, ignoring case; null if none. */
    const juce::XmlElement* findOwnElement (const juce::XmlElement& parent) const;

    /** Stores the current value's two forms in one atomic write. */
    void storeValues (float normalizedValue, float realValue) noexcept
    {
        current.store (pack ({normalizedValue, realValue}), std::memory_order_relaxed);
    }
    void storeDefaultNormalized (float value) noexcept { defaultNormalized.store (value, std::memory_order_relaxed); }
    void storeDefaultReal (float value) noexcept { defaultReal.store (value, std::memory_order_relaxed); }

private:
    static std::uint64_t pack (Values values) noexcept;
    static Values unpack (std::uint64_t bits) noexcept;

    std::atomic<std::uint64_t> current{0};
    std::atomic<float> defaultNormalized{0.0f};
    std::atomic<float> defaultReal{0.0f};
    std::atomic<bool> changed{false};
    juce::String name;
    juce::String tag;

    JUCE_DECLARE_NON_COPYABLE (Parameter)
};

} // namespace quarn::parameters
