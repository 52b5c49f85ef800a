# Applies the sanitizers chosen by ORVANE_SANITIZE to every target defined after this point.
if(ORVANE_SANITIZE)
    string(REPLACE ";" "," _orvane_sanitizers "${ORVANE_SANITIZE}")
    add_compile_options(-fsanitize=${_orvane_sanitizers} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${_orvane_sanitizers})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT _orvane_sanitizers MATCHES "thread")
        # clang links its sanitizer runtime statically into executables only, so the plug-in modules
        # (linked with --no-undefined) would miss its symbols: every target uses the shared runtime
        # instead, as gcc's builds do, found through the run path.
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} --print-runtime-dir
            OUTPUT_VARIABLE _orvane_sanitizer_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
        add_link_options(-shared-libsan "LINKER:-rpath,${_orvane_sanitizer_runtime_dir}")
    endif()
    if(_orvane_sanitizers MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # gcc warns that ThreadSanitizer does not model the meter state's fences; the sequence counter
        # they order is itself atomic, so the warning stays a warning in this build.
        add_compile_options(-Wno-error=tsan)
    endif()
    if(_orvane_sanitizers MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
        # The framework's FLAC reader shifts negative samples left, which C++17 leaves undefined and
        # C++20 defines as every compiler here does it (arithmetically), and reads the sample buffers
        # libFLAC hands it, which a damaged stream can leave misaligned (x86 loads them as they are):
        # neither is checked in that module, or FLAC files played in these builds would stop it.
        set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
            PROPERTIES COMPILE_OPTIONS "-fno-sanitize=shift-base,alignment")
        if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
            # The framework's LV2 hosting, and the LV2 libraries it compiles as C++ (serd, sord, lilv),
            # call C functions through pointers of a near type (a const-qualified result, a void*
            # argument), which clang's check of indirect calls stops at: not checked in those modules.
            set_source_files_properties(
                "${JUCE_MODULES_DIR}/juce_audio_processors/juce_audio_processors.cpp"
                "${JUCE_MODULES_DIR}/juce_audio_processors/juce_audio_processors_lv2_libs.cpp"
                PROPERTIES COMPILE_OPTIONS "-fno-sanitize=function")
        endif()
    endif()
endif()
