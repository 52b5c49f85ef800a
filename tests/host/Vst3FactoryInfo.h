#pragma once

#include <juce_core/juce_core.h>
#include <array>

/** What a VST3 host reads from a module's factory before it creates anything: the factory
    description and every class entry, as the raw values of the VST3 interface. */
struct Vst3FactoryInfo
{
    /** One class entry (PClassInfo2). */
    struct ClassEntry
    {
        std::array<juce::uint8, 16> classId{};
        juce::String category, name, subCategories, vendor, version, sdkVersion;
        int cardinality = 0;
        juce::uint32 classFlags = 0;
    };

    juce::String vendor, url, email;
    int flags = 0;
    std::vector<ClassEntry> classes;

    /** Loads the module (the .so inside a bundle) and reads its factory; false with a reason on failure. */
    static bool read (const juce::File& moduleFile, Vst3FactoryInfo& result, juce::String& error);
    /** The factory flag that says strings are Unicode (the SDK's PFactoryInfo::kUnicode). */
    static int unicodeFlag();
    /** The cardinality "many instances" (the SDK's PClassInfo::kManyInstances). */
    static int manyInstances();
    /** The 16 bytes of a class identifier as 32 upper-case hexadecimal digits, in storage order. */
    static juce::String toHex (const std::array<juce::uint8, 16>& classId);
};
