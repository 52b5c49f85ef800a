#pragma once

#include "quarn/skin/SafePngReader.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarn::widgets
{
class MeterBar;
class NeedleMeter;
class StateLabel;
} // namespace quarn::widgets

namespace quarn::skin
{

/** Reads one skin file (XML plus the image files it names), picks the element groups that match the
    meter's state and applies elements to widgets and to the background. Element lookups go to the
    current group, then the fallback group, then "default". Every problem is one "[Skin] " line on the
    debug output; nothing is thrown and nothing is shown to the user. Message thread only. */
class Skin
{
public:
    Skin();
    ~Skin();

    //==============================================================================
    /** Reads and checks a skin file; true when it is usable. A failed load leaves no document. */
    bool loadFile (const juce::File& skinFile, const juce::String& rootTag, const juce::String& version);

    /** True while a skin document is loaded. */
    bool hasDocument() const { return document != nullptr; }

    //==============================================================================
    /** The component element with this tag from the current, fallback or default group, or nullptr. */
    juce::XmlElement* findComponentElement (const juce::String& name) const;

    /** The element with this tag in the "settings" group, or nullptr. */
    juce::XmlElement* findSettingElement (const juce::String& name) const;

    /** An integer attribute of an element (which may be nullptr), or the default when either is missing. */
    static int intAttribute (const juce::XmlElement* element, const juce::String& attributeName, int defaultValue);

    /** The colour given by the attributes "hue", "saturation", "brightness" and "alpha" (0..1) of an
        element (which may be nullptr); the hue defaults to defaultHue, the others to 1. */
    static juce::Colour colourFromElement (const juce::XmlElement* element, float defaultHue);

    /** An element's top-left corner in pixels within the editor, for a widget of the given height. */
    juce::Point<int> elementPosition (const juce::XmlElement* element, int height) const;

    /** An element's bounds in pixels; a negative width or height is read from the element instead. */
    juce::Rectangle<int> elementBounds (const juce::XmlElement* element, int width, int height) const;

    //==============================================================================
    /** The image an attribute of a component element names (inside the image folder only); an empty
        image when the element, the attribute or a readable image is missing. */
    juce::Image loadElementImage (const juce::String& name, const juce::String& attributeName) const;

    /** Gives an image button its off, over and on images and its position. */
    void styleButton (const juce::String& name, juce::ImageButton& button) const;

    /** Gives a needle meter its scale and needle images, margins and bounds. */
    void styleNeedleMeter (const juce::String& name, quarn::widgets::NeedleMeter& meter) const;

    /** Gives a state label its three images, text colours, margins, font size and bounds. */
    void styleStateLabel (const juce::String& name, quarn::widgets::StateLabel& label) const;

    /** Places a meter bar and gives it its segment width and orientation. */
    void styleMeterBar (const juce::String& name, quarn::widgets::MeterBar& bar) const;

    /** Composes the current group's background with its scale images, shows it behind the editor's
        other children and sizes the editor to it. Does nothing without a current group. True when a
        background image was read (false leaves the editor without a size). */
    bool buildBackground (juce::ImageComponent& background, juce::Component& editor);

    /** True when the current group names a background image that can be read (decoding it to find
        out); a skin without one would leave the editor an empty window. Logs what is wrong. */
    bool hasBackgroundImage() const;

    //==============================================================================
    /** Name of the attribute that holds background and graduation image file names. */
    const juce::String& getBackgroundAttribute() const { return backgroundAttribute; }
    /** Name of the group searched first. */
    const juce::String& getCurrentGroupName() const { return currentGroupName; }
    /** Name of the group searched second. */
    const juce::String& getFallbackGroupName() const { return fallbackGroupName; }
    /** True when the loaded skin counts y from the bottom edge of the background. */
    bool isYFromBottom() const { return yFromBottom; }
    /** Width of the composed background in pixels (0 until built). */
    int getBackgroundWidth() const { return backgroundWidth; }
    /** Height of the composed background in pixels (0 until built). */
    int getBackgroundHeight() const { return backgroundHeight; }
    /** The folder image file names are relative to. */
    const juce::File& getImageFolder() const { return imageFolder; }

    /** Writes one line to the debug output; every message of the skin reader goes through here. */
    static void log (const juce::String& message);

protected:
    /** Sets the attribute that names background and graduation images for the next build. */
    void setBackgroundAttribute (const juce::String& attributeName);
    /** Sets the names of the current and the fallback group for the next lookups. */
    void setGroupNames (const juce::String& currentGroup, const juce::String& fallbackGroup);
    /** Points the current, fallback and default groups at the loaded document's children (silently). */
    void reselectGroups();
    /** True when the loaded document has a child group with this tag (letter case ignored). */
    bool hasGroup (const juce::String& groupName) const;

private:
    /** Reads the image an attribute names, inside the image folder only; an empty image (logged) otherwise. */
    juce::Image loadImage (const juce::XmlElement& element, const juce::String& attributeName,
                           SafePngReader::Limits limits = SafePngReader::imageLimits()) const;
    void discardDocument();

    std::unique_ptr<juce::XmlElement> document;
    juce::XmlElement* settingsGroup = nullptr;
    juce::XmlElement* currentGroup = nullptr;
    juce::XmlElement* fallbackGroup = nullptr;
    juce::XmlElement* defaultGroup = nullptr;
    juce::File imageFolder;
    juce::File resolvedImageFolder;
    juce::String backgroundAttribute;
    juce::String currentGroupName;
    juce::String fallbackGroupName;
    bool yFromBottom = false;
    int backgroundWidth = 0;
    int backgroundHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Skin)
};

} // namespace quarn::skin
