# Applies the sanitizers chosen by ORVANE_SANITIZE to every target defined after this point.
if(ORVANE_SANITIZE)
    string(REPLACE ";" "," _orvane_sanitizers "${ORVANE_SANITIZE}")
    add_compile_options(-fsanitize=${_orvane_sanitizers} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${_orvane_sanitizers})
    if(_orvane_sanitizers MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
        # The framework's FLAC reader shifts negative samples left, which C++17 leaves undefined and
        # C++20 defines as every compiler here does it (arithmetically), and reads the sample buffers
        # libFLAC hands it, which a damaged stream can leave misaligned (x86 loads them as they are):
        # neither is checked in that module, or FLAC files played in these builds would stop it.
        set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
            PROPERTIES COMPILE_OPTIONS "-fno-sanitize=shift-base,alignment")
    endif()
endif()
