# Every module that meters (the plug-ins, and every executable that links the processor) finds its
# FFTW library in "orvane/fftw/" beside itself. These helpers lay that folder out after each build.

find_library(ORVANE_FFTW_LIBRARY NAMES libfftw3f.so.3 fftw3f REQUIRED)
get_filename_component(ORVANE_FFTW_REAL "${ORVANE_FFTW_LIBRARY}" REALPATH)
set(ORVANE_FFTW_FILE_NAME "libfftw3f.so.3" CACHE INTERNAL "Name of the FFTW file inside orvane/fftw/")
# The shipped skins are drawn here (skins/CMakeLists.txt) and copied to "orvane/skins/".
set(ORVANE_SKINS_BUILD_DIR "${CMAKE_BINARY_DIR}/skins/orvane-skins" CACHE INTERNAL "Folder of the generated skins")

# Several executables of one folder (the fuzz targets) share one "orvane/skins/": the copies run
# one at a time, so that none of them removes or rewrites a file another is copying.
set_property(GLOBAL APPEND PROPERTY JOB_POOLS orvane_skin_copy=1)

# orvane_lay_out_runtime(target): copies the FFTW library and the shipped skins into "orvane/"
# beside the target's output file. The skins are copied by a target of their own that runs on every
# build, so that skins drawn anew reach every module even when the module itself is not relinked.
function(orvane_lay_out_runtime target)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:${target}>/orvane/fftw"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "${ORVANE_FFTW_REAL}"
                "$<TARGET_FILE_DIR:${target}>/orvane/fftw/${ORVANE_FFTW_FILE_NAME}"
        VERBATIM)
    add_custom_target(${target}_skins ALL
        COMMAND ${CMAKE_COMMAND} -E copy_directory "${ORVANE_SKINS_BUILD_DIR}"
                "$<TARGET_FILE_DIR:${target}>/orvane/skins"
        JOB_POOL orvane_skin_copy
        VERBATIM)
    add_dependencies(${target}_skins orvane_skins ${target})
    set_property(GLOBAL APPEND PROPERTY ORVANE_RUNTIME_TARGETS ${target})
endfunction()
