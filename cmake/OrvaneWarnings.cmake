# Warnings of the system's own sources: every target of the project compiles its own files with
# -Wall -Wextra, as errors unless ORVANE_WERROR is OFF. The framework's sources (the modules compiled
# into orvane_juce, the plug-in client's wrappers) keep the framework's flags, and its headers are
# read as system headers (cmake/OrvaneJuce.cmake), so that their warnings never fail our build.

option(ORVANE_WERROR "Treat the warnings of the project's own sources as errors" ON)
# gcc takes GoogleTest's EXPECT_ and ASSERT_ macros in an if without braces for a dangling else,
# though the macros close their own else; clang tells them apart and keeps the check in its build.
set(ORVANE_WARNING_OPTIONS -Wall -Wextra $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-else>
    $<$<BOOL:${ORVANE_WERROR}>:-Werror>)

# orvane_warnings(target): the warnings for every source of a target that holds the project's own
# sources only.
function(orvane_warnings target)
    target_compile_options(${target} PRIVATE ${ORVANE_WARNING_OPTIONS})
    # Marks the target as one of the project's own (cmake/OrvanePrecompiledHeaders.cmake).
    set_property(TARGET ${target} PROPERTY ORVANE_OWN_SOURCES TRUE)
endfunction()

# orvane_source_warnings(target source...): the warnings for the given sources of a target that also
# compiles the framework's sources.
function(orvane_source_warnings target)
    set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${ORVANE_WARNING_OPTIONS})
endfunction()
