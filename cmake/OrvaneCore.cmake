# The system's own classes (quarn/ and plugin/), compiled once into orvane_core, which the two
# plug-ins, the tests, the tools and the benchmarks link. Sources are picked up by folder, so a new
# class needs no change here. plugin/entry/ holds the per-build files and is compiled by each plug-in.

file(GLOB_RECURSE ORVANE_CORE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/quarn/*.cpp"
    "${CMAKE_SOURCE_DIR}/plugin/*.cpp")
list(FILTER ORVANE_CORE_SOURCES EXCLUDE REGEX "/plugin/entry/")

# Skin images are decoded by the system's libpng directly, through its error-safe simplified API.
pkg_check_modules(ORVANE_PNG REQUIRED IMPORTED_TARGET libpng)

add_library(orvane_core STATIC ${ORVANE_CORE_SOURCES})
target_include_directories(orvane_core PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries(orvane_core
    PUBLIC orvane_juce PkgConfig::ORVANE_PNG
    PRIVATE juce::juce_recommended_warning_flags)
orvane_warnings(orvane_core)
target_compile_definitions(orvane_core PUBLIC ORVANE_FFTW_FILE_NAME="${ORVANE_FFTW_FILE_NAME}")
# The version of the root project() is the one version the code, the banner and the tests know.
target_compile_definitions(orvane_core PUBLIC ORVANE_VERSION="${PROJECT_VERSION}")
set_target_properties(orvane_core PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    CXX_VISIBILITY_PRESET hidden)

# orvane_add_executable(name VARIANT Stereo|Surround SOURCES ...): an executable that links the
# processor; it gets the build-variant entry of the given build and the runtime folder beside it.
function(orvane_add_executable name)
    cmake_parse_arguments(ARG "" "VARIANT" "SOURCES" ${ARGN})
    if(NOT ARG_VARIANT)
        set(ARG_VARIANT Stereo)
    endif()
    add_executable(${name} ${ARG_SOURCES} "${CMAKE_SOURCE_DIR}/plugin/entry/OrvaneBuildVariantOfThisBuild.cpp")
    target_link_libraries(${name} PRIVATE orvane_core)
    orvane_warnings(${name})
    if(ARG_VARIANT STREQUAL "Surround")
        target_compile_definitions(${name} PRIVATE ORVANE_SURROUND_BUILD=1)
    else()
        target_compile_definitions(${name} PRIVATE ORVANE_SURROUND_BUILD=0)
    endif()
    orvane_lay_out_runtime(${name})
endfunction()

# The metering DSP's inner loops (spectrum products, overlap-add, biquads) are written plainly and
# rely on the compiler's vectoriser, which -O2 applies only in part.
file(GLOB ORVANE_DSP_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/quarn/dsp/*.cpp" "${CMAKE_SOURCE_DIR}/quarn/loudness/*.cpp" "${CMAKE_SOURCE_DIR}/plugin/engine/AverageLevelFiltered.cpp")
set_source_files_properties(${ORVANE_DSP_SOURCES} TARGET_DIRECTORY orvane_core PROPERTIES COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
# gcc 12 crashes compiling the K-System average at -O3 under ThreadSanitizer from the precompiled
# headers: in that build these sources read the headers themselves.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND ORVANE_SANITIZE MATCHES "thread")
    set_source_files_properties(${ORVANE_DSP_SOURCES} TARGET_DIRECTORY orvane_core PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endif()
