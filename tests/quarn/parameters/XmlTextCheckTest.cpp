/*
 * Checks a scan of XML text for processing instructions, which lets a declaration at the start
 * pass, even after white space.
 */
#include <gtest/gtest.h>
#include "quarn/parameters/XmlTextCheck.h"

TEST (XmlTextCheck, FindsProcessingInstructionsPastTheDeclarationOnly)
{
    struct Case
    {
        const char* text;
        bool found;
    };
    // Only the first declaration is exempt; a second one counts as found, as does an instruction
    // inside an element.
    for (const auto& c : {Case{"<?xml version=\"1.0\"?>\n<a><b/></a>", false},
                          Case{"  \r\n<?xml version=\"1.0\"?><a/>", false},
                          Case{"<a/>", false},
                          Case{"<?xml version=\"1.0\"?><a>x<?p?>y</a>", true},
                          Case{"<a><?p?></a>", true},
                          Case{"<?xml?><?xml?><a/>", true}})
        EXPECT_EQ (quarn::parameters::XmlTextCheck::hasProcessingInstructionAfterDeclaration (c.text), c.found) << c.text;
}
