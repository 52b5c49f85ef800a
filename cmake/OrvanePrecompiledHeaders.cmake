# The framework's module headers, precompiled once per target. Nearly every source of the system
# includes them, and reading them took about nine tenths of each file's compile time (some 9 s of a
# typical 11 s file at -O2): a target with many sources reads them once instead. ORVANE_PCH=OFF
# compiles every file on its own, as a check that each one includes what it uses.

option(ORVANE_PCH "Precompile the framework's headers for the project's targets" ON)

set(ORVANE_PCH_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_processors/juce_audio_processors.h>)

# _orvane_add_header_owner(name libraries headers...): an object library that only builds the
# precompiled headers others reuse, compiled as the executables are (-fPIE, not the libraries' -fPIC).
function(_orvane_add_header_owner name libraries)
    set(empty_source "${CMAKE_BINARY_DIR}/generated/${name}.cpp")
    file(CONFIGURE OUTPUT "${empty_source}" CONTENT "// Compiles the precompiled headers of ${name}.\n")
    add_library(${name} OBJECT "${empty_source}")
    target_link_libraries(${name} PRIVATE ${libraries})
    target_compile_options(${name} PRIVATE ${ORVANE_WARNING_OPTIONS} -fPIE)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    foreach(header ${ARGN})
        target_precompile_headers(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
endfunction()

# orvane_add_test_framework_headers(): the precompiled headers of the test targets (those marked with
# orvane_test_headers): the framework's and GoogleTest's. Called where GoogleTest is found.
function(orvane_add_test_framework_headers)
    if(ORVANE_PCH)
        _orvane_add_header_owner(orvane_test_framework_headers "orvane_juce;GTest::gtest;GTest::gmock"
            ${ORVANE_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
    endif()
endfunction()

# orvane_test_headers(target): the target's sources are tests, which start from the test headers.
# A library of test sources is compiled as the executables it goes into are.
function(orvane_test_headers target)
    set_property(TARGET ${target} PROPERTY ORVANE_TEST_HEADERS TRUE)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
        set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
        target_compile_options(${target} PRIVATE -fPIE)
    endif()
endfunction()

# orvane_precompile_framework_headers(): every target of the project's own sources (those given
# their warnings by orvane_warnings) with at least three C++ sources starts them from precompiled
# headers: the test targets from the test headers, the other executables from the framework's
# headers built by orvane_framework_headers, which compiles with the framework's definitions alone,
# and the core library from its own. gcc uses a precompiled header only where every macro defined
# when it was built is defined the same way (a target may define more of its own; warning options
# can change the predefined ones), and -Winvalid-pch makes a header it refuses an error here.
# Building the header costs several sources' compile time, so smaller targets compile as they are.
# Called once, after every target is defined.
function(orvane_precompile_framework_headers)
    if(NOT ORVANE_PCH)
        return()
    endif()
    _orvane_add_header_owner(orvane_framework_headers orvane_juce ${ORVANE_PCH_HEADERS})

    set(directories "${CMAKE_SOURCE_DIR}")
    while(directories)
        list(POP_FRONT directories directory)
        get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
        list(APPEND directories ${subdirectories})
        get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target ${targets})
            get_target_property(own ${target} ORVANE_OWN_SOURCES)
            if(NOT own)
                continue()
            endif()
            get_target_property(sources ${target} SOURCES)
            list(FILTER sources INCLUDE REGEX "\\.cpp$")
            list(LENGTH sources source_count)
            if(source_count LESS 3)
                continue()
            endif()
            get_target_property(type ${target} TYPE)
            get_target_property(test ${target} ORVANE_TEST_HEADERS)
            # The framework's recommended warnings (-Wpedantic) change the predefined macros, so the
            # targets that take them build a header of their own.
            get_target_property(libraries ${target} LINK_LIBRARIES)
            if(test AND TARGET orvane_test_framework_headers)
                target_precompile_headers(${target} REUSE_FROM orvane_test_framework_headers)
            elseif(type STREQUAL "EXECUTABLE" AND NOT "juce::juce_recommended_warning_flags" IN_LIST libraries)
                target_precompile_headers(${target} REUSE_FROM orvane_framework_headers)
            else()
                foreach(header ${ORVANE_PCH_HEADERS})
                    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
                endforeach()
            endif()
            # A source compiled from a precompiled header goes to the compiler without the compiler
            # cache: to look it up, the cache reads the whole header (some 280 MB) and, when it
            # misses, preprocesses every framework header as text, for each source. Measured on one
            # core, the core library took 383 s through an empty cache, 100 s from a full one and
            # 124 s without it. The framework's own modules, large sources without such a header,
            # keep the cache.
            set_target_properties(${target} PROPERTIES C_COMPILER_LAUNCHER "" CXX_COMPILER_LAUNCHER "")
        endforeach()
    endwhile()
endfunction()
