# JUCE's modules compiled once into one static library that every Orvane target links:
#   orvane_juce       - the modules the plug-in, tools, tests and benchmarks use, VST3 and LV2 hosting included
#   orvane_juce_host  - the name the host tests and tools link by: the same library
# Hosting is compiled in once for all rather than into a second copy of every module, which would
# cost a fifth of a clean build. The plug-ins export only their VST3 or LV2 entry points, so the
# hosting code inside them stays private and unused.

set(ORVANE_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_FORCE_USE_LEGACY_PARAM_IDS=1
    JUCE_VST3_CAN_REPLACE_VST2=1)

pkg_check_modules(ORVANE_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)

function(orvane_add_juce_library name)
    cmake_parse_arguments(ARG "" "" "DEFINITIONS" ${ARGN})
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE
            juce::juce_audio_utils
            juce::juce_audio_processors
            juce::juce_audio_formats
            juce::juce_gui_basics
        PUBLIC
            juce::juce_recommended_config_flags
            PkgConfig::ORVANE_CODECS
            juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_compile_definitions(${name} PUBLIC ${ORVANE_JUCE_DEFINITIONS} ${ARG_DEFINITIONS})
    # Consumers see the module headers and availability flags without compiling the modules again;
    # the headers as system headers, whose warnings are the framework's.
    target_include_directories(${name} SYSTEM INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    orvane_generate_audio_formats(${name})
endfunction()

orvane_add_juce_library(orvane_juce DEFINITIONS JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)

add_library(orvane_juce_host INTERFACE)
target_link_libraries(orvane_juce_host INTERFACE orvane_juce)
