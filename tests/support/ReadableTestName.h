#pragma once

#include <cctype>
#include <string>

/** A name for a parameterised test case made from a description: its words, each starting with a
    capital, joined ("missing file" gives "MissingFile"). GoogleTest accepts only letters, digits and
    underscores in names, and otherwise numbers the cases. */
inline std::string readableTestName (const std::string& description)
{
    std::string name;
    bool startOfWord = true;

    for (const char character : description)
    {
        const auto byte = (unsigned char) character;

        if (! std::isalnum (byte))
        {
            startOfWord = true;
            continue;
        }

        name += startOfWord ? (char) std::toupper (byte) : character;
        startOfWord = false;
    }

    return name.empty() ? "Empty" : name;
}
