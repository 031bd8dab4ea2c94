# Patched copies of JUCE sources, made at configure time by exact string
# replacement. A patch is a folder of numbered pairs NAME.anchor (text that
# must occur exactly once in the source) and NAME.replacement (what takes its
# place), applied in name order. Line endings are read as LF on both sides.
# A source without one of the anchors stops the configure: a JUCE whose
# wrapper reads differently must not build silently without the change.
#
# Also runs alone, for checking a patch against a source:
#   cmake -DSOURCE=<file> -DPATCH=<folder> -DOUTPUT=<file> -P cmake/JucePatch.cmake

function(orvo_patch_juce_source source patchFolder output)
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "JUCE patch: ${source} does not exist; the plug-in wrappers cannot be built from it.")
    endif()
    if(NOT CMAKE_SCRIPT_MODE_FILE)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    endif()
    file(READ "${source}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(GLOB anchors "${patchFolder}/*.anchor")
    list(SORT anchors)
    if(NOT anchors)
        message(FATAL_ERROR "JUCE patch: no anchors in ${patchFolder}.")
    endif()
    foreach(anchorFile IN LISTS anchors)
        string(REGEX REPLACE "\\.anchor$" ".replacement" replacementFile "${anchorFile}")
        if(NOT CMAKE_SCRIPT_MODE_FILE)
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${anchorFile}" "${replacementFile}")
        endif()
        file(READ "${anchorFile}" anchor)
        file(READ "${replacementFile}" replacement)
        string(REPLACE "\r\n" "\n" anchor "${anchor}")
        string(REPLACE "\r\n" "\n" replacement "${replacement}")
        string(FIND "${text}" "${anchor}" first)
        string(FIND "${text}" "${anchor}" last REVERSE)
        get_filename_component(anchorName "${anchorFile}" NAME)
        if(first EQUAL -1)
            message(FATAL_ERROR "JUCE patch: ${source} does not contain the lines of ${anchorName} "
                "(${patchFolder}). This JUCE differs from the one the patch was written for; "
                "update the anchor and its replacement to the new source.")
        endif()
        if(NOT first EQUAL last)
            message(FATAL_ERROR "JUCE patch: the lines of ${anchorName} (${patchFolder}) occur more "
                "than once in ${source}; make the anchor longer so that it names one place.")
        endif()
        string(REPLACE "${anchor}" "${replacement}" text "${text}")
    endforeach()
    get_filename_component(outputFolder "${output}" DIRECTORY)
    file(MAKE_DIRECTORY "${outputFolder}")
    file(WRITE "${output}.new" "${text}")
    file(COPY_FILE "${output}.new" "${output}" ONLY_IF_DIFFERENT)
endfunction()

# Builds a plug-in format's wrapper from a patched copy of its source: the
# copy takes the place of the module's entry file among the sources of JUCE's
# wrapper library for that format.
function(orvo_use_patched_wrapper kind entryFile patchedSource)
    get_target_property(sources juce_audio_plugin_client_${kind} INTERFACE_SOURCES)
    list(FILTER sources EXCLUDE REGEX "/${entryFile}$")
    get_target_property(unchanged juce_audio_plugin_client_${kind} INTERFACE_SOURCES)
    if(sources STREQUAL unchanged)
        message(FATAL_ERROR "JUCE patch: the ${kind} wrapper library does not build ${entryFile}; "
            "the patched ${patchedSource} would not replace it.")
    endif()
    list(APPEND sources "${patchedSource}")
    set_property(TARGET juce_audio_plugin_client_${kind} PROPERTY INTERFACE_SOURCES ${sources})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    orvo_patch_juce_source("${SOURCE}" "${PATCH}" "${OUTPUT}")
endif()
