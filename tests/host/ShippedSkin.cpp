/*
 * Finds skin elements, loads their pictures and works out where the editor draws them. The
 * constructor keeps the groups in search order, element() walks them, and bounds() combines
 * element() with image(). The groups point into document, so they are valid only while it lives.
 */
#include "ShippedSkin.h"

ShippedSkin::ShippedSkin (OrvaneBuild build, const juce::String& currentGroup, const juce::String& fallbackGroup,
                          const juce::String& skinName) :
    file (HostedPlugin::moduleFileOf (build).getParentDirectory().getChildFile ("orvane/skins/" + skinName + ".skin")),
    document (juce::XmlDocument::parse (file))
{
    // A file that fails to parse leaves groups empty, so element() gives null and bounds() an
    // empty rectangle; image() itself needs a parsed document.
    if (document != nullptr)
        for (const auto& name : {currentGroup, fallbackGroup, juce::String ("default")})
            if (auto* group = document->getChildByName (name))
                groups.add (group);
}

const juce::XmlElement* ShippedSkin::element (const juce::String& name) const
{
    for (auto* group : groups)
        if (auto* found = group->getChildByName (name))
            return found;
    return nullptr;
}

juce::Image ShippedSkin::image (const juce::XmlElement& element, const juce::String& attribute) const
{
    const auto folder = file.getSiblingFile (document->getStringAttribute ("path"));
    return juce::ImageFileFormat::loadFrom (folder.getChildFile (element.getStringAttribute (attribute)));
}

juce::Rectangle<int> ShippedSkin::bounds (const juce::String& name, const juce::String& imageAttribute) const
{
    auto* e = element (name);
    if (e == nullptr)
        return {};
    const auto picture = image (*e, imageAttribute);
    // With a bottom origin, a 30 pixel high picture at y 20 on a 600 pixel background ends up at
    // 550.
    auto y = e->getIntAttribute ("y");
    // A skin may count y from the bottom of its background.
    if (document->getStringAttribute ("origin_of_y") == "bottom")
        if (auto* background = element ("background"))
            y = image (*background, "image_no_peaks").getHeight() - y - picture.getHeight();
    return {e->getIntAttribute ("x"), y, picture.getWidth(), picture.getHeight()};
}
