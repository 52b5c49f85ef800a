# orvane_patch_framework_text(text_var file patch from to): replaces `from` by `to` in the text of the
# framework's `file` (variable text_var). Each patch is written against the framework's text as it is
# in the one version find_package accepts: the configure fails, naming the patch, unless `from`
# occurs exactly once, so that another version's text is never patched in the wrong place or half.
function(orvane_patch_framework_text text_var file patch from to)
    string(FIND "${${text_var}}" "${from}" first)
    string(FIND "${${text_var}}" "${from}" last REVERSE)
    if(first EQUAL -1)
        set(problem "does not occur")
    elseif(NOT first EQUAL last)
        set(problem "occurs more than once")
    endif()
    if(DEFINED problem)
        message(FATAL_ERROR "Patch '${patch}' of the framework's ${file} (written for JUCE ${JUCE_VERSION}): "
            "the text it replaces ${problem}, where it must occur exactly once:\n${from}")
    endif()
    string(REPLACE "${from}" "${to}" result "${${text_var}}")
    set(${text_var} "${result}" PARENT_SCOPE)
endfunction()

# The framework's audio formats module, compiled with one change to its FLAC reader. libFLAC hands
# the reader's write callback one sample buffer per channel of the frame it decoded, and the reader
# copies as many channels as the stream information names: a damaged or crafted frame of fewer
# channels is read past libFLAC's buffers. The patched reader takes a frame only when its channels
# and sample width are those of the stream; any other frame stops the decoding, and that read and
# every later one fail (the samples not decoded are zeros).
# The module's source is generated with the patched FLAC reader in place of the framework's and
# compiled, with the same options, in place of the original.
function(orvane_generate_audio_formats target)
    set(module "${JUCE_MODULES_DIR}/juce_audio_formats")
    set(generated_flac "${CMAKE_BINARY_DIR}/generated/OrvaneFlacAudioFormat.cpp")
    set(generated_module "${CMAKE_BINARY_DIR}/generated/OrvaneAudioFormats.cpp")

    file(READ "${module}/codecs/juce_FlacAudioFormat.cpp" text)
    set(file "juce_FlacAudioFormat.cpp")
    orvane_patch_framework_text(text ${file} "frames checked against the stream"
        "        return true;\n    }\n\n    void useSamples (const FlacNamespace::FLAC__int32* const buffer[], int numSamples)\n"
        "        return ok;\n    }\n\n    bool frameMatchesStream (const FlacNamespace::FLAC__FrameHeader& frameHeader)\n    {\n        if (frameHeader.channels == numChannels && frameHeader.bits_per_sample == bitsPerSample)\n            return true;\n        ok = false;\n        return false;\n    }\n\n    void useSamples (const FlacNamespace::FLAC__int32* const buffer[], int numSamples)\n")
    orvane_patch_framework_text(text ${file} "a frame unlike the stream stops the decoding"
        "        static_cast<FlacReader*> (client_data)->useSamples (buffer, (int) frame->header.blocksize);\n"
        "        auto* reader = static_cast<FlacReader*> (client_data);\n        if (! reader->frameMatchesStream (frame->header))\n            return FlacNamespace::FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;\n        reader->useSamples (buffer, (int) frame->header.blocksize);\n")
    file(WRITE "${generated_flac}.new" "${text}")
    configure_file("${generated_flac}.new" "${generated_flac}" COPYONLY)

    file(READ "${module}/juce_audio_formats.cpp" text)
    orvane_patch_framework_text(text "juce_audio_formats.cpp" "the patched FLAC reader"
        "#include \"codecs/juce_FlacAudioFormat.cpp\"" "#include \"OrvaneFlacAudioFormat.cpp\"")
    file(WRITE "${generated_module}.new" "${text}")
    configure_file("${generated_module}.new" "${generated_module}" COPYONLY)

    # The module's own includes are relative to its folder.
    get_source_file_property(options "${module}/juce_audio_formats.cpp" COMPILE_OPTIONS)
    if(options)
        set_source_files_properties("${generated_module}" PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
    set_source_files_properties("${generated_module}" PROPERTIES INCLUDE_DIRECTORIES "${module}")
    set_source_files_properties("${module}/juce_audio_formats.cpp" PROPERTIES HEADER_FILE_ONLY TRUE)
    target_sources(${target} PRIVATE "${generated_module}")
endfunction()
