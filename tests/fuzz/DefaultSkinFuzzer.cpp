// Feeds arbitrary bytes to the reading of "default_skin.ini", as a garbage, huge or hostile file in the
// skins folder would reach a starting plug-in; DefaultSkinFuzzInput.h says how.
#include "DefaultSkinFuzzInput.h"
#include "SkinFuzzInput.h"

#include <iostream>

namespace
{
/** A skins folder with the two shipped skins' (empty) files beside the default-skin file. */
struct Fixture
{
    Fixture()
    {
        folder.createDirectory();
        folder.getChildFile ("Default.skin").create();
        folder.getChildFile ("Compact.skin").create();
    }
    ~Fixture() { folder.deleteRecursively(); }

    juce::File folder = fuzzScratchFolder ("orvane-default-skin-fuzz");
};

Fixture* fixture = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::cerr.rdbuf (nullptr);
    fixture = new Fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    exerciseDefaultSkinFuzzInput (fixture->folder, data, size);
    juce::StringPool::getGlobalPool().garbageCollect();
    return 0;
}
