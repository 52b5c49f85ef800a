#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quarn::skin
{

/** Decodes PNG images from outside (skin files) through libpng's simplified reading interface, which
    reports every error of a broken or hostile file as a result instead of a jump or a crash. The size
    the header claims is checked against limits before any pixel memory is allocated. Any thread; the
    image it returns is an ARGB juce::Image (premultiplied, as the framework draws it). */
class SafePngReader
{
public:
    /** Largest image accepted. */
    struct Limits
    {
        /** Largest width and largest height, in pixels. */
        int maximumSide = 8192;
        /** Largest width × height, in pixels. */
        juce::int64 maximumPixels = juce::int64 (16) * 1024 * 1024;
    };

    /** The limits of any skin image. */
    static Limits imageLimits() { return {}; }
    /** The limits of a skin's background, which sets the size of the editor window. */
    static Limits backgroundLimits() { return {4096, juce::int64 (4096) * 4096}; }

    /** Largest PNG file read, in bytes (an uncompressed 16 M-pixel image with room to spare). */
    static constexpr size_t maximumFileBytes = size_t (80) * 1024 * 1024;

    /** An image, or the reason there is none. */
    struct Result
    {
        juce::Image image;
        juce::String error;

        bool wasOk() const { return image.isValid(); }
    };

    /** Decodes a PNG held in memory. Never reads outside data[0, size). */
    static Result decode (const void* data, size_t size, Limits limits);

    /** Reads a PNG file (a regular file only, never a FIFO or device) and decodes it. */
    static Result readFile (const juce::File& file, Limits limits);
};

} // namespace quarn::skin
