/*
 * Loads a VST3 module outside any host and copies out what its factory says about itself and its
 * classes. read() follows the module's life cycle: load, ModuleEntry, factory queries, release,
 * ModuleExit, unload. Text and IDs are copied into result along the way, because the factory's
 * code is gone once the module is closed.
 */
#include "Vst3FactoryInfo.h"

#include <dlfcn.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#include <pluginterfaces/base/ipluginbase.h>
#pragma GCC diagnostic pop

namespace
{
// A fixed field may be filled to its last byte with no terminator, so strnlen stops at size; "abc"
// and a zero in a 64-byte field give 3.
juce::String fromFixed (const char* text, size_t size)
{
    return juce::String (juce::CharPointer_UTF8 (text), strnlen (text, size));
}
} // namespace

bool Vst3FactoryInfo::read (const juce::File& moduleFile, Vst3FactoryInfo& result, juce::String& error)
{
    // RTLD_NOW makes an unresolved symbol fail here, with a dlerror text, instead of at a later
    // call; RTLD_LOCAL keeps the module's symbols out of the lookups of libraries loaded
    // afterwards.
    void* handle = ::dlopen (moduleFile.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        error = "cannot load " + moduleFile.getFullPathName() + ": " + juce::String (::dlerror());
        return false;
    }

    using ModuleEntryFunction = bool (*) (void*);
    using ModuleExitFunction = bool (*)();
    using GetFactoryFunction = Steinberg::IPluginFactory* (*)();
    auto moduleEntry = (ModuleEntryFunction)::dlsym (handle, "ModuleEntry");
    auto moduleExit = (ModuleExitFunction)::dlsym (handle, "ModuleExit");
    auto getFactory = (GetFactoryFunction)::dlsym (handle, "GetPluginFactory");

    // Checked before anything runs, so that ModuleEntry is not called without a ModuleExit to pair
    // with it.
    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
    {
        error = "the module lacks ModuleEntry, ModuleExit or GetPluginFactory";
        ::dlclose (handle);
        return false;
    }

    // Turns true only after the class list was walked; the other paths set error, though result
    // may already hold the vendor fields.
    bool ok = false;
    if (moduleEntry (handle))
    {
        if (auto* factory = getFactory())
        {
            Steinberg::PFactoryInfo info;
            factory->getFactoryInfo (&info);
            result.vendor = fromFixed (info.vendor, sizeof (info.vendor));
            result.url = fromFixed (info.url, sizeof (info.url));
            result.email = fromFixed (info.email, sizeof (info.email));
            result.flags = (int)info.flags;

            // A successful queryInterface hands over a reference of its own, released separately
            // from the factory's.
            void* secondInterface = nullptr;
            if (factory->queryInterface (Steinberg::IPluginFactory2_iid, &secondInterface) == Steinberg::kResultOk)
            {
                auto* factory2 = static_cast<Steinberg::IPluginFactory2*> (secondInterface);
                for (Steinberg::int32 i = 0; i < factory2->countClasses(); ++i)
                {
                    Steinberg::PClassInfo2 classInfo;
                    if (factory2->getClassInfo2 (i, &classInfo) != Steinberg::kResultOk)
                        continue;

                    ClassEntry entry;
                    // The ID is 16 raw bytes that may include zeros, so it can't go through
                    // fromFixed.
                    std::memcpy (entry.classId.data(), classInfo.cid, 16);
                    entry.category = fromFixed (classInfo.category, sizeof (classInfo.category));
                    entry.name = fromFixed (classInfo.name, sizeof (classInfo.name));
                    entry.subCategories = fromFixed (classInfo.subCategories, sizeof (classInfo.subCategories));
                    entry.vendor = fromFixed (classInfo.vendor, sizeof (classInfo.vendor));
                    entry.version = fromFixed (classInfo.version, sizeof (classInfo.version));
                    entry.sdkVersion = fromFixed (classInfo.sdkVersion, sizeof (classInfo.sdkVersion));
                    entry.cardinality = (int)classInfo.cardinality;
                    entry.classFlags = classInfo.classFlags;
                    result.classes.push_back (entry);
                }
                factory2->release();
                ok = true;
            }
            else
            {
                error = "the factory has no IPluginFactory2";
            }
            factory->release();
        }
        else
        {
            error = "GetPluginFactory returned no factory";
        }
        // Comes after both releases and before dlclose, as the factory's code lives in the module.
        moduleExit();
    }
    else
    {
        error = "ModuleEntry failed";
    }

    ::dlclose (handle);
    return ok;
}

int Vst3FactoryInfo::unicodeFlag()
{
    return (int)Steinberg::PFactoryInfo::kUnicode;
}

int Vst3FactoryInfo::manyInstances()
{
    return (int)Steinberg::PClassInfo::kManyInstances;
}

juce::String Vst3FactoryInfo::toHex (const std::array<juce::uint8, 16>& classId)
{
    // Group size 0 leaves out spaces: bytes 0x0a 0xff become "0AFF", a whole ID 32 digits.
    return juce::String::toHexString (classId.data(), 16, 0).toUpperCase();
}
