/*
 * Tests raw skin text in two passes and returns the first problem as a message. findProblem()
 * first measures the leading run of valid UTF-8, then gives the text to a MarkupScanner, which
 * walks it once from start to end. The scanner's helpers share one position and one line number,
 * and a stack of open elements lets closing tags be matched by name. Names on that stack are views
 * into the caller's text, which must stay alive during the scan. A scanner is good for one run(),
 * because nothing resets its state.
 */
#include "quarn/skin/SkinTextCheck.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace quarn::skin
{

namespace
{
/** The length of the valid UTF-8 text at the start, stopping at the first broken sequence. */
size_t validUtf8Length (const unsigned char* text, size_t length)
{
    size_t i = 0;

    while (i < length)
    {
        const auto lead = text[i];
        size_t continuation = 0;

        // A zero byte ends the valid run too, so text with one inside is reported although zero is
        // legal UTF-8.
        if (lead == 0)
            return i;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        if (lead >= 0xc2 && lead <= 0xdf)
            continuation = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
            continuation = 2;
        else if (lead >= 0xf0 && lead <= 0xf4)
            continuation = 3;
        else
            return i;

        // The last byte of the sequence must lie inside the text: with length 3, a three-byte lead
        // at index 1 would need index 3, so 1 is returned.
        if (i + continuation >= length)
            return i;

        for (size_t k = 1; k <= continuation; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return i;

        i += continuation + 1;
    }

    return i;
}

bool isNameStart (unsigned char c)
{
    // Bytes from 0x80 up belong to multi-byte characters and are accepted without decoding, which
    // relies on the UTF-8 pass having run before.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameCharacter (unsigned char c)
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

/** Walks the markup of a text, keeping its line number. */
class MarkupScanner
{
public:
    MarkupScanner (const char* textToScan, size_t textLength, int limit) :
        text (textToScan), length (textLength), nestingLimit (limit)
    {
        // run() pushes a tag only while fewer than limit are open, so the stack never grows beyond
        // this one allocation.
        open.reserve ((size_t)limit);
    }

    juce::String run()
    {
        // A byte-order mark, then at most one XML declaration, at the very start.
        if (length >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
            position = 3;

        bool sawRoot = false;

        while (position < length)
        {
            if (text[position] != '<')
            {
                if (open.empty() && !isBlank (text[position]))
                    return problem ("text outside the root element");
                step();
                continue;
            }

            // Skipping a construct may cross line breaks; an unterminated one is reported at the
            // line where it began, not at the end of the text.
            const auto tagLine = line;

            // The order of the tests matters: the document type test would also match the start of
            // a comment or of character data, and the last branch takes whatever else follows '<'.
            if (startsWith ("<?"))
            {
                if (sawRoot || !atDocumentStart)
                    return problem ("processing instruction");
                if (!skipPast ("?>"))
                    return problemAt (tagLine, "unterminated XML declaration");
            }
            else if (startsWith ("<!--"))
            {
                if (!skipPast ("-->"))
                    return problemAt (tagLine, "unterminated comment");
            }
            else if (startsWith ("<![CDATA["))
            {
                if (open.empty())
                    return problem ("character data outside the root element");
                if (!skipPast ("]]>"))
                    return problemAt (tagLine, "unterminated character data");
            }
            else if (startsWith ("<!"))
            {
                // A document type declaration would have the parser expand (perhaps recursive) entities
                // and read external ones; a skin never needs one.
                return problem ("document type declarations are not allowed");
            }
            else if (startsWith ("</"))
            {
                position += 2;
                const auto name = readName();

                if (name.empty())
                    return problem ("'</' without a tag name");
                if (open.empty())
                    return problem ("closing tag </" + toString (name) + "> without an opening tag");
                // Only the innermost open element may close: if b was opened inside a, a closing
                // tag for a is reported against the line of b.
                if (open.back().name != name)
                    return problem ("closing tag </" + toString (name) + "> does not match <" + toString (open.back().name) + "> of line " + juce::String (open.back().line));

                skipBlanks();

                if (position >= length || text[position] != '>')
                    return problemAt (tagLine, "unterminated closing tag </" + toString (name) + ">");

                ++position;
                open.pop_back();
            }
            else
            {
                ++position;
                const auto name = readName();

                if (name.empty())
                    return problem ("'<' not followed by a tag name");
                if (open.empty() && sawRoot)
                    return problem ("a second root element <" + toString (name) + ">");

                bool selfClosing = false;

                if (auto error = skipAttributes (selfClosing); error.isNotEmpty())
                    return problemAt (tagLine, error + " in <" + toString (name) + ">");

                sawRoot = true;

                if (!selfClosing)
                {
                    // With a limit of 32, the 33rd open element fails here before it is pushed. A
                    // self-closing element inside 32 open ones passes, as it never joins the
                    // stack.
                    if ((int)open.size() >= nestingLimit)
                        return problemAt (tagLine, "elements nested more than " + juce::String (nestingLimit) + " deep");

                    open.push_back ({name, tagLine});
                }
            }

            // Tags and comments end the document start alike, so a declaration after either of
            // them is refused.
            atDocumentStart = false;
        }

        if (!open.empty())
            return problemAt (open.back().line, "element <" + toString (open.back().name) + "> is never closed");

        if (!sawRoot)
            return "no XML element";

        return {};
    }

private:
    struct OpenTag
    {
        std::string_view name;
        int line;
    };

    static bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static juce::String toString (std::string_view name) { return juce::String::fromUTF8 (name.data(), (int)juce::jmin (name.size(), (size_t)64)); }

    juce::String problem (const juce::String& what) const { return problemAt (line, what); }
    static juce::String problemAt (int atLine, const juce::String& what)
    {
        return "malformed XML at line " + juce::String (atLine) + ": " + what;
    }

    // Advances one character and keeps line in step. Code that moves position directly does so
    // only over characters known not to be line breaks, such as name characters, quotes and
    // terminators; anything else has to go through here.
    void step()
    {
        if (text[position] == '\n')
            ++line;
        ++position;
    }

    void skipBlanks()
    {
        while (position < length && isBlank (text[position]))
            step();
    }

    bool startsWith (const char* prefix) const
    {
        const auto n = std::strlen (prefix);
        return length - position >= n && std::memcmp (text + position, prefix, n) == 0;
    }

    bool skipPast (const char* terminator)
    {
        const auto n = std::strlen (terminator);

        while (position < length)
        {
            if (startsWith (terminator))
            {
                position += n;
                return true;
            }
            step();
        }

        return false;
    }

    // Leaves position untouched and returns an empty view when the first character cannot start a
    // name; callers take emptiness as the error.
    std::string_view readName()
    {
        const auto start = position;

        if (position < length && isNameStart ((unsigned char)text[position]))
            while (position < length && isNameCharacter ((unsigned char)text[position]))
                ++position;

        return {text + start, position - start};
    }

    // Consumes the rest of an opening tag, including its end, and returns an empty string on
    // success. A '>' inside a quoted value does not end the tag, since values are skipped up to
    // their own quote.
    juce::String skipAttributes (bool& selfClosing)
    {
        for (;;)
        {
            const auto before = position;
            skipBlanks();

            if (position >= length)
                return "unterminated tag";

            if (text[position] == '>')
            {
                ++position;
                return {};
            }

            if (startsWith ("/>"))
            {
                position += 2;
                selfClosing = true;
                return {};
            }

            // Both tag ends were tested above, so what follows must be an attribute with a blank
            // before it: a="1" b="2" passes, a="1"b="2" stops at the second name.
            if (position == before)
                return "no blank before an attribute";

            if (readName().empty())
                return "a character that cannot start an attribute name";

            skipBlanks();

            if (position >= length || text[position] != '=')
                return "an attribute without '='";

            ++position;
            skipBlanks();

            if (position >= length || (text[position] != '"' && text[position] != '\''))
                return "an attribute value without quotes";

            const auto quote = text[position++];

            while (position < length && text[position] != quote)
            {
                if (text[position] == '<')
                    return "'<' inside an attribute value";
                step();
            }

            if (position >= length)
                return "an unterminated attribute value";

            ++position;
        }
    }

    const char* text;
    size_t length;
    int nestingLimit;
    size_t position = 0;
    int line = 1;
    bool atDocumentStart = true;
    std::vector<OpenTag> open;
};
} // namespace

juce::String SkinTextCheck::findProblem (const char* text, size_t length, int nestingLimit)
{
    if (text == nullptr || length == 0)
        return "empty file";

    const auto validLength = validUtf8Length (reinterpret_cast<const unsigned char*> (text), length);

    if (validLength < length)
    {
        const auto line = 1 + std::count (text, text + validLength, '\n');
        return "not UTF-8 text (byte " + juce::String ((juce::uint64)validLength + 1) + ", line " + juce::String ((int)line) + ")";
    }

    return MarkupScanner (text, length, nestingLimit).run();
}

} // namespace quarn::skin
