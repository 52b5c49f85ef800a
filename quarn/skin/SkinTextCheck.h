#pragma once

#include <juce_core/juce_core.h>

namespace quarn::skin
{

/** Checks the text of a skin file before the framework's XML parser sees it, and names the first
    problem with its line: the parser has no depth limit (a deeply nested file runs it out of stack),
    loops on some processing instructions, expands entities and reads past broken UTF-8, and reports a
    failure without saying where. Any thread; no allocation beyond a stack of at most maximumNesting tags. */
class SkinTextCheck
{
public:
    /** Deepest element nesting a skin may have (the shipped skins use three levels). */
    static constexpr int maximumNesting = 32;

    /** Empty when the text is well-formed markup the parser can be given; otherwise the problem,
        e.g. "malformed XML at line 4: closing tag </b> does not match <a> of line 2". */
    static juce::String findProblem (const char* text, size_t length, int nestingLimit = maximumNesting);
};

} // namespace quarn::skin
