# orvane_add_plugin(target VARIANT Stereo|Surround): one VST3 deliverable. The two builds differ only
# in the identity values below and the ORVANE_SURROUND_BUILD flag read by plugin/entry/.

function(orvane_add_plugin target)
    cmake_parse_arguments(ARG "" "VARIANT" "" ${ARGN})
    if(ARG_VARIANT STREQUAL "Surround")
        set(plugin_code orvS)
        set(surround 1)
    else()
        set(plugin_code orvt)
        set(surround 0)
    endif()

    juce_add_plugin(${target}
        PRODUCT_NAME "Orvane (${ARG_VARIANT} x64)"
        PLUGIN_NAME "Orvane (${ARG_VARIANT})"
        COMPANY_NAME "Tessaro"
        COMPANY_WEBSITE "https://tessaro.audio"
        COMPANY_EMAIL ""
        PLUGIN_MANUFACTURER_CODE Tsro
        PLUGIN_CODE ${plugin_code}
        VERSION 2.8.1
        FORMATS VST3
        VST3_CATEGORIES Analyzer
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        NEEDS_CURL FALSE
        NEEDS_WEB_BROWSER FALSE
        COPY_PLUGIN_AFTER_BUILD FALSE)

    # JUCE puts "Fx" in front of every effect's VST3 categories; the sub-category is "Analyzer" alone.
    foreach(property COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
        get_target_property(definitions ${target} ${property})
        list(TRANSFORM definitions REPLACE "^JucePlugin_Vst3Category=.*$" "JucePlugin_Vst3Category=\"Analyzer\"")
        set_target_properties(${target} PROPERTIES ${property} "${definitions}")
    endforeach()

    target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/plugin/entry/OrvaneBuildVariantOfThisBuild.cpp")
    target_compile_definitions(${target}
        PUBLIC
            ORVANE_SURROUND_BUILD=${surround}
            JUCE_VST3_CAN_REPLACE_VST2=1
            JUCE_FORCE_USE_LEGACY_PARAM_IDS=1
            kVstVersionString="VST 3.6.8")
    # The VST2-compatible state layout needs the FXB bank structures; plugin/compat declares them.
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/plugin/compat")
    target_include_directories(${target}_VST3 PRIVATE "${CMAKE_SOURCE_DIR}/plugin/compat")
    target_link_libraries(${target} PRIVATE orvane_core)

    orvane_lay_out_runtime(${target}_VST3)
endfunction()
