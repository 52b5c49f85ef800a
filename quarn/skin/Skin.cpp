/*
 * Loads a skin's XML document and applies its elements to widgets and to the editor's background.
 * Group names and the background attribute are set first, then loadFile parses the document and
 * picks the groups, which are raw pointers into the document's tree and die with it. The style
 * methods look an element up by name, load its images and set position or bounds. With a bottom
 * origin, positions depend on the background height that buildBackground stores, so it has to run
 * before them. File names from the skin are checked as text and again after links are resolved.
 */
#include "quarn/skin/Skin.h"

#include "quarn/skin/SafeFileReader.h"
#include "quarn/skin/SafePngReader.h"
#include "quarn/skin/SkinTextCheck.h"

#include "quarn/widgets/MeterBar.h"
#include "quarn/widgets/MeterOrientation.h"
#include "quarn/widgets/NeedleMeter.h"
#include "quarn/widgets/StateLabel.h"

#include <limits>

namespace quarn::skin
{

namespace
{
/** Coordinates and sizes from a skin are kept within this many pixels either way, so that no sum of
    them can overflow an int however large the numbers in a broken file are. */
constexpr juce::int64 geometryLimit = 1 << 20;

/** Segment widths below this are taken as unset. */
constexpr int smallestSegmentWidth = 4;
constexpr int segmentWidthWhenUnset = 8;

// Applied to a copy of the on image when an element names no over image.
constexpr float overImageOpacity = 0.5f;
// Parts of a button image with less alpha than this do not react to the mouse.
constexpr float buttonHitAlphaThreshold = 0.3f;

// Takes 64 bits so that callers can add or subtract before narrowing. The result lies within
// 1048576 either way, so sums of a few such values fit an int.
int clampGeometry (juce::int64 value)
{
    return (int)juce::jlimit (-geometryLimit, geometryLimit, value);
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

/** The first child with this tag; tags are compared ignoring letter case. */
juce::XmlElement* childWithTag (const juce::XmlElement* parent, const juce::String& tag)
{
    // A null parent is allowed, so callers can pass a group or document that is absent. An empty
    // tag, such as a group name not yet set, matches nothing.
    if (parent == nullptr || tag.isEmpty())
        return nullptr;

    for (auto* child : parent->getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

/** Largest skin file read, in bytes (the shipped skins are about 40 KB). */
constexpr size_t maximumSkinFileBytes = 4 * 1024 * 1024;

/** True when a path from a skin names something below a folder by its own text: not absolute, not
    from the home folder, and without a step up ("..") or a backslash (which other systems read as a
    separator). Symbolic links are checked after this, on the resolved path. */
bool staysBelowFolder (const juce::String& relativePath)
{
    if (relativePath.startsWithChar ('/') || relativePath.startsWithChar ('~') || relativePath.containsChar ('\\'))
        return false;

    // Whole steps are compared, so "a/../b" is refused while "a..b" passes. An empty path passes
    // too and stands for the folder itself.
    for (const auto& step : juce::StringArray::fromTokens (relativePath, "/", ""))
        if (step == "..")
            return false;

    return true;
}

/** Reads and parses a skin file. On failure the document is null and problem holds the message to log. */
std::unique_ptr<juce::XmlElement> parseSkinDocument (const juce::File& skinFile, juce::String& problem)
{
    if (!skinFile.exists())
    {
        problem = "[Skin] file " + quoted (skinFile.getFullPathName()) + " not found";
        return nullptr;
    }

    juce::MemoryBlock data;
    juce::String error;

    if (!SafeFileReader::read (skinFile, maximumSkinFileBytes, data, error))
    {
        problem = "[Skin] file " + quoted (skinFile.getFullPathName()) + " cannot be read: " + error;
        return nullptr;
    }

    // The parser is given only text that passed the markup check: it has no depth limit, hangs on
    // some processing instructions and reads past broken UTF-8.
    error = SkinTextCheck::findProblem (static_cast<const char*> (data.getData()), data.getSize());

    // An empty result lets the text through to the parser; otherwise the check's own words become
    // the reason logged below.
    if (error.isEmpty())
    {
        // The cast to int loses nothing, because the read above stops at 4 MiB.
        juce::XmlDocument parser (juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int)data.getSize()));

        if (auto document = parser.getDocumentElement())
            return document;

        error = "malformed XML: " + parser.getLastParseError();
    }

    problem = "[Skin] file " + quoted (skinFile.getFullPathName()) + " is not a valid skin: " + error;
    return nullptr;
}
} // namespace

Skin::Skin() = default;
Skin::~Skin() = default;

void Skin::log (const juce::String& message)
{
    juce::Logger::outputDebugString (message);
}

//==============================================================================
bool Skin::loadFile (const juce::File& skinFile, const juce::String& rootTag, const juce::String& version)
{
    // Cleared before the document is replaced, since that frees the tree these pointers lead into.
    // It also leaves them null when parsing fails.
    settingsGroup = currentGroup = fallbackGroup = defaultGroup = nullptr;
    backgroundWidth = backgroundHeight = 0;

    log ("[Skin] loading file " + quoted (skinFile.getFileName()));

    juce::String problem;
    document = parseSkinDocument (skinFile, problem);

    if (document == nullptr)
    {
        log (problem);
        return false;
    }

    const auto fileVersion = document->getStringAttribute ("version");

    // A different version is logged but does not stop the load.
    if (fileVersion != version)
        log ("[Skin] file " + quoted (skinFile.getFileName()) + " has incompatible version number " + quoted (fileVersion));

    settingsGroup = childWithTag (document.get(), "settings");
    defaultGroup = childWithTag (document.get(), "default");

    // The default group is required because it is the last place a component lookup tries; the
    // other groups may be missing.
    if (!document->getTagName().equalsIgnoreCase (rootTag) || defaultGroup == nullptr)
    {
        log ("[Skin] XML file not valid");
        discardDocument();
        return false;
    }

    currentGroup = childWithTag (document.get(), currentGroupName);

    // Loading still succeeds without the current group: component lookups go on to the fallback
    // and default groups, but buildBackground and hasBackgroundImage return false.
    if (currentGroup == nullptr)
        log ("[Skin] XML element " + quoted (currentGroupName) + " not found in settings");

    fallbackGroup = childWithTag (document.get(), fallbackGroupName);

    const auto folderPath = document->getStringAttribute ("path");
    // With no "path" attribute the name is empty and the image folder is the skin file's own
    // folder, which isInside accepts as equal.
    imageFolder = skinFile.getSiblingFile (folderPath);
    resolvedImageFolder = SafeFileReader::resolved (imageFolder);

    // Tested before the containment check because a folder that does not exist resolves to an
    // empty File, which isInside rejects; it would then be logged as lying outside instead of as
    // not found.
    if (staysBelowFolder (folderPath) && !imageFolder.isDirectory())
    {
        log ("[Skin] directory " + quoted (imageFolder.getFullPathName()) + " not found");
        discardDocument();
        return false;
    }

    // Both sides are resolved, so a skin folder that is itself reached through a link still
    // matches, while an image folder linked to somewhere else is refused.
    if (!staysBelowFolder (folderPath) || !SafeFileReader::isInside (resolvedImageFolder, SafeFileReader::resolved (skinFile.getParentDirectory())))
    {
        log ("[Skin] directory " + quoted (folderPath) + " refused: outside the skin's folder");
        discardDocument();
        return false;
    }

    // The comparison is exact: a missing attribute or any value other than "bottom" counts y from
    // the top.
    yFromBottom = document->getStringAttribute ("origin_of_y", "top") == "bottom";
    return true;
}

// Drops the tree and the group pointers together, so that none is left pointing at freed elements.
void Skin::discardDocument()
{
    document.reset();
    settingsGroup = currentGroup = fallbackGroup = defaultGroup = nullptr;
}

//==============================================================================
void Skin::setBackgroundAttribute (const juce::String& attributeName)
{
    backgroundAttribute = attributeName;
}

// Stores the names and nothing more. The group pointers keep their old targets until
// reselectGroups or loadFile looks the names up again.
void Skin::setGroupNames (const juce::String& currentName, const juce::String& fallbackName)
{
    currentGroupName = currentName;
    fallbackGroupName = fallbackName;
}

// With no document the three pointers become null. The settings group is not touched, as its tag
// does not depend on the names.
void Skin::reselectGroups()
{
    currentGroup = childWithTag (document.get(), currentGroupName);
    fallbackGroup = childWithTag (document.get(), fallbackGroupName);
    defaultGroup = childWithTag (document.get(), "default");
}

// Searches the document rather than the selected groups, so a name can be tried before it is
// passed to setGroupNames.
bool Skin::hasGroup (const juce::String& groupName) const
{
    return childWithTag (document.get(), groupName) != nullptr;
}

//==============================================================================
juce::XmlElement* Skin::findComponentElement (const juce::String& name) const
{
    if (document == nullptr)
        return nullptr;

    // Missing groups are null and are skipped by childWithTag. The first match wins as a whole:
    // attributes it lacks are not filled in from the same element in a later group.
    for (auto* group : {currentGroup, fallbackGroup, defaultGroup})
        if (auto* element = childWithTag (group, name))
            return element;

    log ("[Skin] XML element " + quoted (name) + " not found");
    return nullptr;
}

// Looks in the settings group alone, without the fallback chain that component elements have.
juce::XmlElement* Skin::findSettingElement (const juce::String& name) const
{
    if (settingsGroup == nullptr)
    {
        log ("[Skin] settings group not found");
        return nullptr;
    }

    if (auto* element = childWithTag (settingsGroup, name))
        return element;

    log ("[Skin] XML element " + quoted (name) + " not found in settings");
    return nullptr;
}

// For example "  -12px" gives -12 and "abc" gives 0, while a missing attribute gives defaultValue.
int Skin::intAttribute (const juce::XmlElement* element, const juce::String& attributeName, int defaultValue)
{
    if (element == nullptr || !element->hasAttribute (attributeName))
        return defaultValue;

    // The framework's reading of an integer (leading blanks, an optional minus, the digits up to the
    // first other character, 0 when there are none), except that numbers beyond the int range are
    // held at its ends instead of wrapping round.
    auto text = element->getStringAttribute (attributeName).getCharPointer().findEndOfWhitespace();
    const bool isNegative = *text == '-';

    if (isNegative)
        ++text;

    // One more than the largest int, so that the magnitude of the smallest int, 2147483648, can be
    // held before the sign is applied.
    constexpr juce::int64 largestMagnitude = (juce::int64)std::numeric_limits<int>::max() + 1;
    juce::int64 magnitude = 0;

    // Capping after each digit keeps the next multiplication far inside 64 bits, however long the
    // number is. "99999999999" stops at 2147483648.
    for (auto c = *text; c >= '0' && c <= '9'; c = *++text)
        magnitude = juce::jmin (largestMagnitude, magnitude * 10 + (c - '0'));

    const auto value = isNegative ? -magnitude : magnitude;
    // Brings a positive 2147483648 down to 2147483647; the negative end already fits.
    return (int)juce::jlimit ((juce::int64)std::numeric_limits<int>::min(),
                              (juce::int64)std::numeric_limits<int>::max(), value);
}

// A null element reads like one without attributes, giving defaultHue at full saturation,
// brightness and opacity.
juce::Colour Skin::colourFromElement (const juce::XmlElement* element, float defaultHue)
{
    auto read = [element] (const char* name, double defaultValue)
    {
        return element == nullptr ? (float)defaultValue
                                  : (float)element->getDoubleAttribute (name, defaultValue);
    };

    return juce::Colour::fromHSV (read ("hue", defaultHue), read ("saturation", 1.0),
                                  read ("brightness", 1.0), read ("alpha", 1.0));
}

juce::Point<int> Skin::elementPosition (const juce::XmlElement* element, int height) const
{
    const auto x = clampGeometry (intAttribute (element, "x", 0));
    auto y = clampGeometry (intAttribute (element, "y", 0));

    // In a bottom-origin skin y is the gap between the widget's lower edge and the background's.
    // With a background 300 high, y 20 and height 50, the top is 300 - 20 - 50 = 230. Until
    // buildBackground has run the background height is 0 and the result would be -70.
    if (yFromBottom)
        y = clampGeometry ((juce::int64)backgroundHeight - y - clampGeometry (height));

    return {x, y};
}

juce::Rectangle<int> Skin::elementBounds (const juce::XmlElement* element, int width, int height) const
{
    // Zero is a real size, not a request to read the attribute, so an empty image's width of 0 is
    // kept as it is.
    if (width < 0)
        width = intAttribute (element, "width", 0);

    if (height < 0)
        height = intAttribute (element, "height", 0);

    // A size that is still negative (read from the file) spans backwards from the position, as the
    // rectangle between the two corners.
    width = clampGeometry (width);
    height = clampGeometry (height);

    // Needs the final height, because a bottom origin subtracts it. As an example of the corners
    // below, x 100 with width -30 gives a rectangle from 70 to 100.
    const auto position = elementPosition (element, height);
    return juce::Rectangle<int>::leftTopRightBottom (juce::jmin (position.x, position.x + width),
                                                     juce::jmin (position.y, position.y + height),
                                                     juce::jmax (position.x, position.x + width),
                                                     juce::jmax (position.y, position.y + height));
}

//==============================================================================
juce::Image Skin::loadImage (const juce::XmlElement& element, const juce::String& attributeName,
                             SafePngReader::Limits limits) const
{
    const auto name = element.getStringAttribute (attributeName);

    if (!staysBelowFolder (name))
    {
        log ("[Skin] image file " + quoted (name) + " refused: outside the skin's folder");
        return {};
    }

    const auto file = imageFolder.getChildFile (name);

    // A missing or empty attribute ends here too, as an empty name leads to the image folder
    // itself, which is a directory.
    if (!file.exists() || file.isDirectory())
    {
        log ("[Skin] image file " + quoted (file.getFullPathName()) + " not found");
        return {};
    }

    // A symbolic link inside the folder may still point out of it.
    const auto resolvedFile = SafeFileReader::resolved (file);

    if (!SafeFileReader::isInside (resolvedFile, resolvedImageFolder))
    {
        log ("[Skin] image file " + quoted (file.getFullPathName()) + " refused: outside the skin's folder");
        return {};
    }

    // Reads the resolved path, the same one that was compared with the folder above.
    auto result = SafePngReader::readFile (resolvedFile, limits);

    if (!result.wasOk())
        log ("[Skin] image file " + quoted (file.getFullPathName()) + " refused: " + result.error);

    // On failure this image is invalid, which callers detect with isValid or see as a size of 0 x
    // 0.
    return result.image;
}

bool Skin::hasBackgroundImage() const
{
    if (currentGroup == nullptr)
        return false;

    // Only the current group is searched, as in buildBackground. The decoded image is dropped, so
    // building the background afterwards reads the file again.
    if (auto* backgroundElement = childWithTag (currentGroup, "background"))
        return loadImage (*backgroundElement, backgroundAttribute, SafePngReader::backgroundLimits()).isValid();

    log ("[Skin] XML element " + quoted (currentGroupName) + " specifies no background image");
    return false;
}

void Skin::styleButton (const juce::String& name, juce::ImageButton& button) const
{
    auto* element = findComponentElement (name);

    // An element found in no group leaves the button as it was; the lookup has already logged it.
    if (element == nullptr)
        return;

    const auto imageOn = loadImage (*element, "image_on");
    const auto imageOff = loadImage (*element, "image_off");
    juce::Image imageOver;

    if (element->getStringAttribute ("image_over").isNotEmpty())
    {
        imageOver = loadImage (*element, "image_over");
    }
    else if (imageOn.isValid())
    {
        // Images share their pixels when assigned, and converting to the same format may return
        // the same pixels. Without the copy, fading the over image would fade the on image as
        // well.
        imageOver = imageOn.convertedToFormat (juce::Image::ARGB).createCopy();
        imageOver.multiplyAllAlphas (overImageOpacity);
    }

    const auto none = juce::Colours::transparentBlack;
    // The order is normal, over, down. ImageButton shows the down image also while its toggle
    // state is on, hence the on image in that place. The transparent overlay colours leave the
    // images untinted, and the first flag resizes the button to its normal image.
    button.setImages (true, true, true,
                      imageOff, 1.0f, none,
                      imageOver, 1.0f, none,
                      imageOn, 1.0f, none,
                      buttonHitAlphaThreshold);
    button.setTopLeftPosition (elementPosition (element, imageOn.getHeight()));
}

juce::Image Skin::loadElementImage (const juce::String& name, const juce::String& attributeName) const
{
    auto* element = findComponentElement (name);
    // An absent attribute returns quietly here; loadImage would log it as a file not found.
    if (element == nullptr || !element->hasAttribute (attributeName))
        return {};
    return loadImage (*element, attributeName);
}

void Skin::styleNeedleMeter (const juce::String& name, quarn::widgets::NeedleMeter& meter) const
{
    auto* element = findComponentElement (name);

    if (element == nullptr)
        return;

    const auto scale = loadImage (*element, "image");
    const auto needle = loadImage (*element, "image_needle");
    const auto spacingLeft = clampGeometry (intAttribute (element, "spacing_left", 0));
    const auto spacingTop = clampGeometry (intAttribute (element, "spacing_top", 0));

    meter.setImages (scale, needle, spacingLeft, spacingTop);
    // The scale image sets the size. If it could not be read its size is 0 x 0 and the meter gets
    // empty bounds, whatever width and height the element has.
    meter.setBounds (elementBounds (element, scale.getWidth(), scale.getHeight()));
}

void Skin::styleStateLabel (const juce::String& name, quarn::widgets::StateLabel& label) const
{
    auto* element = findComponentElement (name);

    if (element == nullptr)
        return;

    const auto imageOff = loadImage (*element, "image_off");
    const auto imageOn = loadImage (*element, "image_on");
    // Without an "image_active" of its own, the active state gets a separate copy of the on image.
    const auto imageActive = element->getStringAttribute ("image_active").isNotEmpty()
                                 ? loadImage (*element, "image_active")
                                 : imageOn.createCopy();

    const auto spacingLeft = clampGeometry (intAttribute (element, "spacing_left", 0));
    const auto spacingTop = clampGeometry (intAttribute (element, "spacing_top", 0));
    // Negative sizes become 0, and a missing attribute means 12.
    const auto fontSize = (int)juce::jlimit ((juce::int64)0, geometryLimit, (juce::int64)intAttribute (element, "font_size", 12));

    label.setAttributes (imageOff, imageOn, imageActive,
                         element->getStringAttribute ("colour_off", "ffffff"),
                         element->getStringAttribute ("colour_on", "ffffff"),
                         element->getStringAttribute ("colour_active", "ffffff"),
                         spacingLeft, spacingTop, (float)fontSize);

    // A mismatch is logged and the label is still set up, with its bounds taken from the off
    // image.
    if (imageOff.getWidth() != imageActive.getWidth())
        log ("[Skin] width of image files for " + quoted (name) + " differs");

    if (imageOff.getHeight() != imageActive.getHeight())
        log ("[Skin] height of image files for " + quoted (name) + " differs");

    label.setBounds (elementBounds (element, imageOff.getWidth(), imageOff.getHeight()));
}

void Skin::styleMeterBar (const juce::String& name, quarn::widgets::MeterBar& bar) const
{
    auto* element = findComponentElement (name);

    if (element == nullptr)
        return;

    // With a bottom origin the height the bar has at this moment enters the position, so the bar
    // needs its size before this call.
    bar.setTopLeftPosition (elementPosition (element, bar.getHeight()));

    auto segmentWidth = intAttribute (element, "segment_width", 0);
    const auto isVertical = element->getBoolAttribute ("vertical", true);

    // A missing attribute reads as 0, so it lands here together with negative and tiny values: 3
    // becomes 8, while 4 is kept.
    if (segmentWidth < smallestSegmentWidth)
    {
        log ("[Skin] segment width for " + quoted (name) + " not set");
        segmentWidth = segmentWidthWhenUnset;
    }

    bar.setSegmentWidth (clampGeometry (segmentWidth));
    bar.setOrientation (isVertical ? quarn::widgets::MeterOrientation::vertical
                                   : quarn::widgets::MeterOrientation::horizontal);
}

//==============================================================================
bool Skin::buildBackground (juce::ImageComponent& background, juce::Component& editor)
{
    // Returns before anything is changed, so the previous background, stored size and editor size
    // remain.
    if (currentGroup == nullptr)
        return false;

    juce::Image composed;

    if (auto* backgroundElement = childWithTag (currentGroup, "background"))
        composed = loadImage (*backgroundElement, backgroundAttribute, SafePngReader::backgroundLimits());
    else
        log ("[Skin] XML element " + quoted (currentGroupName) + " specifies no background image");

    // The graduations are drawn into this image, so it gets pixels of its own that no other image
    // shares.
    if (composed.isValid())
        composed = composed.convertedToFormat (juce::Image::ARGB).createCopy();

    // Stored before the loop because elementPosition uses the height to place graduations in a
    // bottom-origin skin. Both are 0 when no image was read.
    backgroundWidth = composed.getWidth();
    backgroundHeight = composed.getHeight();

    for (auto* graduation : currentGroup->getChildIterator())
    {
        if (!graduation->getTagName().equalsIgnoreCase ("meter_graduation"))
            continue;

        // Graduations use the same attribute name as the background, so changing that attribute
        // switches both together. They are loaded even without a background, which means their own
        // problems still get logged.
        const auto scale = loadImage (*graduation, backgroundAttribute);

        // Graduations are drawn onto the background; without one there is nothing to draw onto.
        if (scale.isValid() && composed.isValid())
        {
            // Drawing follows document order, so a later graduation covers an earlier one where
            // they overlap.
            juce::Graphics g (composed);
            const auto position = elementPosition (graduation, scale.getHeight());
            g.drawImageAt (scale, position.x, position.y);
        }
    }

    // Also runs when no image was read: the component is then emptied and the editor shrinks to 0
    // x 0.
    background.setImage (composed);
    background.setBounds (0, 0, backgroundWidth, backgroundHeight);
    background.toBack();
    // Comes last because a change of size calls the editor's resized() at once, and layout code
    // there may already ask for positions that depend on the stored background height.
    editor.setSize (backgroundWidth, backgroundHeight);
    return composed.isValid();
}

} // namespace quarn::skin
