# orvane_add_plugin(target VARIANT Stereo|Surround): one VST3 and one LV2 deliverable. The two builds
# differ only in the identity values below and the ORVANE_SURROUND_BUILD flag read by plugin/entry/.

# The framework's VST3 wrapper, compiled with two changes to what reaches its processing and three
# that keep locks and an allocation out of it: a bus wider than the accepted layout is narrowed to the
# layout's channels and its extra outputs are cleared (plugin/entry/OrvaneVst3BusFitter.h), because
# the wrapper would silence the whole block; a host block larger than the announced maximum goes to
# the wrapper in pieces (plugin/entry/OrvaneVst3BlockSplitter.h), because the wrapper's buffers are
# sized for that maximum; processBlock runs without the callback lock, the host's parameter changes
# are set without the listener locks, and the buffer mapping allocates nothing (see those patches
# below). The files are generated from the installed JUCE at
# configure time.

function(orvane_generate_vst3_wrapper out_var)
    set(generated "${CMAKE_BINARY_DIR}/generated/OrvaneVST3Wrapper.cpp")
    file(READ "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp" text)

    # The wrapper's buffer mapping (the framework's juce_VST3Common.h, included by the wrapper only)
    # copied beside it with one change: it copied each bus's channel mapping, an object that owns heap
    # memory, on every process call, so the audio thread allocated and freed on every block; it reads
    # the mapping in place.
    set(common "${CMAKE_BINARY_DIR}/generated/OrvaneVST3Common.h")
    file(READ "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h" common_text)
    orvane_patch_framework_text(common_text "juce_VST3Common.h" "input channel mapping read in place"
        "            const auto mapping = map[busIndex];"
        "            const auto& mapping = map[busIndex];")
    file(WRITE "${common}.new" "${common_text}")
    configure_file("${common}.new" "${common}" COPYONLY)

    set(file "juce_VST3_Wrapper.cpp")
    orvane_patch_framework_text(text ${file} "include the patched buffer mapping, the bus fitter and the block splitter"
        "#include <juce_audio_processors/format_types/juce_VST3Common.h>"
        "#include \"OrvaneVST3Common.h\"\n#include \"OrvaneVst3BusFitter.h\"\n#include \"OrvaneVst3BlockSplitter.h\"")
    foreach(type float double)
        if(type STREQUAL "float")
            set(call "processAudio<float>  (data)")
        else()
            set(call "processAudio<double> (data)")
        endif()
        orvane_patch_framework_text(text ${file} "${type} processing through the bus fitter and the block splitter" "${call}"
            "OrvaneVst3BusFitter::process<${type}> (data, bufferMapper, [this] (auto& fitted) { OrvaneVst3BlockSplitter::process<${type}> (fitted, processSetup.maxSamplesPerBlock, [this] (auto& piece) { processAudio<${type}> (piece); }); })")
    endforeach()
    # processAudio takes no lock, as the LV2 client's run() (below): the wrapper holds the processor's
    # callback lock around processBlock, which guards only against suspendProcessing, and the
    # processor never suspends its processing; the host never processes beside setActive or
    # setupProcessing, and what runs beside the audio thread (state restores, the editor) is
    # lock-free by design. A lock taken on every block of every instance costs the host's audio thread.
    orvane_patch_framework_text(text ${file} "processAudio without the callback lock"
        "            const ScopedLock sl (pluginInstance->getCallbackLock());\n\n            pluginInstance->setNonRealtime"
        "            pluginInstance->setNonRealtime")
    # A parameter change the host sends with a block is set without the framework's listener
    # notification, which locks the parameter's and the processor's listener lists on the audio
    # thread (two locks per change, thousands a second under automation), as the LV2 client's host
    # values are (below): the processor acts on the value in setValue, its editor polls, and the
    # wrapper's edit controller, the one other listener, ignored the notification made here anyway
    # (the host tells the controller of its automation itself).
    orvane_patch_framework_text(text ${file} "host parameter changes set without the listener locks"
        "                        setValueAndNotifyIfChanged (*param, (float) change->value);"
        "                        if (param->getValue() != (float) change->value)\n                            param->setValue ((float) change->value);")

    # Written through a copy so that an unchanged wrapper is not compiled again.
    file(WRITE "${generated}.new" "${text}")
    configure_file("${generated}.new" "${generated}" COPYONLY)
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp"
        PROPERTIES HEADER_FILE_ONLY TRUE)
    set(${out_var} "${generated}" PARENT_SCOPE)
endfunction()

function(orvane_add_plugin target)
    cmake_parse_arguments(ARG "" "VARIANT" "" ${ARGN})
    if(ARG_VARIANT STREQUAL "Surround")
        set(plugin_code orvS)
        set(surround 1)
    else()
        set(plugin_code orvt)
        set(surround 0)
    endif()
    # Hosts store the LV2 URI in their sessions: it never changes once released.
    string(TOLOWER "${ARG_VARIANT}" variant_lower)
    set(lv2_uri "https://tessaro.audio/plugins/orvane/${variant_lower}")

    juce_add_plugin(${target}
        PRODUCT_NAME "Orvane (${ARG_VARIANT} x64)"
        PLUGIN_NAME "Orvane (${ARG_VARIANT})"
        COMPANY_NAME "Tessaro"
        COMPANY_WEBSITE "https://tessaro.audio"
        COMPANY_EMAIL ""
        PLUGIN_MANUFACTURER_CODE Tsro
        PLUGIN_CODE ${plugin_code}
        VERSION ${PROJECT_VERSION}
        FORMATS VST3 LV2
        LV2URI "${lv2_uri}"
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
    orvane_source_warnings(${target} "${CMAKE_SOURCE_DIR}/plugin/entry/OrvaneBuildVariantOfThisBuild.cpp")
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

    orvane_generate_vst3_wrapper(wrapper)
    target_sources(${target}_VST3 PRIVATE "${wrapper}")
    target_include_directories(${target}_VST3 PRIVATE
        "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3"
        "${CMAKE_SOURCE_DIR}/plugin/entry")

    set(exports "${CMAKE_SOURCE_DIR}/plugin/entry/OrvaneVst3Exports.map")
    target_link_options(${target}_VST3 PRIVATE "-Wl,--version-script=${exports}")
    set_property(TARGET ${target}_VST3 APPEND PROPERTY LINK_DEPENDS "${exports}")

    orvane_lay_out_runtime(${target}_VST3)
    orvane_configure_lv2(${target} "${lv2_uri}")
endfunction()

# The framework's LV2 client, compiled with three changes to the description it writes, one to the
# restoring of a saved state and two that keep locks out of run(). It names each parameter after the
# parameter's identifier, which for
# these parameters is the bare index; an index is no valid Turtle name, and the client's repair ("0"
# and "1" both become "_") gives all ten parameters the same URI.
# Prefixed, each index is a name of its own: "<plug-in URI>:parameter_3".
function(orvane_generate_lv2_client out_var)
    set(generated "${CMAKE_BINARY_DIR}/generated/OrvaneLV2Client.cpp")
    file(READ "${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp" text)
    set(file "juce_LV2_Client.cpp")
    orvane_patch_framework_text(text ${file} "parameter URIs prefixed"
        "URL::addEscapeChars (LegacyAudioParameter::getParamID (&param, false), true)"
        "URL::addEscapeChars (\"parameter_\" + LegacyAudioParameter::getParamID (&param, false), true)")
    # The meter is an analyser, the LV2 class hosts list it under (the VST3 builds' "Analyzer").
    orvane_patch_framework_text(text ${file} "analyser class" "\"lv2:Plugin\"" "\"lv2:AnalyserPlugin\"")
    # An empty e-mail address would be written as "foaf:mbox <>", which names the description file.
    orvane_patch_framework_text(text ${file} "no empty e-mail address" "\"\\t\\tfoaf:mbox <\" JucePlugin_ManufacturerEmail \"> ;\\n\"" "")
    # The state string a host hands back is decoded by our own checked code: the client's decoding
    # allocates whatever size the string's prefix claims ("-1." is (size_t) -1 bytes and the host
    # aborts). A refused string leaves the instance as it is and tells the host so.
    orvane_patch_framework_text(text ${file} "include the state string decoder"
        "#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>"
        "#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>\n#include \"plugin/state/Lv2StateString.h\"")
    orvane_patch_framework_text(text ${file} "state string decoded by our own checked code"
        "        String text (static_cast<const char*> (data), (size_t) size);\n        MemoryBlock block;\n        block.fromBase64Encoding (text);\n"
        "        MemoryBlock block;\n        if (! orvane::Lv2StateString::decode (data, size, block))\n            return LV2_STATE_ERR_UNKNOWN;\n")

    # run() takes no lock. The client holds the processor's callback lock around processBlock, which
    # guards nothing here: the processor never suspends its processing, and what runs beside the audio
    # thread (state restores, the editor) is lock-free by design; LV2 never runs the instantiation
    # functions beside run(). A parameter value the host sends is set without the framework's listener
    # notification, which locks the parameter's listener list on the audio thread: the processor acts
    # on the value in setValue, its editor polls, and the client's own listener ignores its echo.
    orvane_patch_framework_text(text ${file} "run() without the callback lock"
        "            const ScopedLock lock { processor->getCallbackLock() };\n"
        "")
    orvane_patch_framework_text(text ${file} "host values set without the listener lock"
        "            if (scaledValue != param->getValue())\n            {\n                ScopedValueSetter<bool> scope (ignoreCallbacks, true);\n                param->setValueNotifyingHost (scaledValue);\n            }\n"
        "            if (scaledValue != param->getValue())\n                param->setValue (scaledValue);\n")

    # Written through a copy so that an unchanged client is not compiled again.
    file(WRITE "${generated}.new" "${text}")
    configure_file("${generated}.new" "${generated}" COPYONLY)
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
        PROPERTIES HEADER_FILE_ONLY TRUE)
    set(${out_var} "${generated}" PARENT_SCOPE)
endfunction()

# The LV2 deliverable of a plug-in target: "<product>.lv2/" holding the module, the .ttl files the
# framework's helper writes after linking, and the same "orvane/" folder as the VST3 bundle.
function(orvane_configure_lv2 target uri)
    orvane_generate_lv2_client(client)
    target_sources(${target}_LV2 PRIVATE "${client}")
    # Debian's framework gives every source of an LV2 target the plug-in's name as its URI unless the
    # URI is defined before its settings header is read, which the generated JuceLV2Defines.h is not.
    target_compile_definitions(${target}_LV2 PRIVATE "JucePlugin_LV2URI=\"${uri}\"")
    set(exports "${CMAKE_SOURCE_DIR}/plugin/entry/OrvaneLv2Exports.map")
    target_link_options(${target}_LV2 PRIVATE "-Wl,--version-script=${exports}")
    set_property(TARGET ${target}_LV2 APPEND PROPERTY LINK_DEPENDS "${exports}")
    orvane_lay_out_runtime(${target}_LV2)
endfunction()
