#pragma once

#include "HostedPlugin.h"

/** A skin shipped inside a built bundle ("Default" unless named), read the way the plug-in reads it: an
    element comes from the current group, else the fallback group, else "default". Host tests use it to
    find where the editor draws a button and what it looks like. */
class ShippedSkin
{
public:
    /** Reads the skin file of the bundle of build. */
    ShippedSkin (OrvaneBuild build, const juce::String& currentGroup, const juce::String& fallbackGroup,
                 const juce::String& skinName = "Default");

    /** The element of that name in the first group that has one, or null. */
    const juce::XmlElement* element (const juce::String& name) const;
    /** The image an attribute of an element names, from the skin's image folder. */
    juce::Image image (const juce::XmlElement& element, const juce::String& attribute) const;
    /** Bounds in the editor of an element whose size is that of one of its images; empty if there is no such element. */
    juce::Rectangle<int> bounds (const juce::String& name, const juce::String& imageAttribute) const;

    juce::File file;
    std::unique_ptr<juce::XmlElement> document;
    juce::Array<const juce::XmlElement*> groups;
};
