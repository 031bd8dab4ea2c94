# Picks the sources that read a given header before anything else.
#
#   orvo_sources_opening_with(<out-var> <header> <include-dir> <source>...)
#
# keeps every source whose first include is <header>, or one of our headers
# (found in <include-dir>) whose own first include leads there in the same
# way. Such a source reads that header first, ahead of any text of its own,
# so a precompiled copy of the header forced in front of it changes nothing
# it sees: it still proves that it includes what it uses. The list is made
# when the build is configured (CI always configures afresh).

# The file a source or header includes first, as written, comments aside.
function(orvo_first_include outVar file)
    file(READ "${file}" text)
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    string(REGEX MATCH "(^|\n)[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]" found "${text}")
    set(${outVar} "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

function(orvo_sources_opening_with outVar header includeDir)
    set(kept)
    foreach(source IN LISTS ARGN)
        set(file "${source}")
        # Deeper than any chain of ours; a circle of first includes ends here.
        foreach(depth RANGE 16)
            orvo_first_include(first "${file}")
            if(first STREQUAL header)
                list(APPEND kept "${source}")
                break()
            elseif(first STREQUAL "" OR NOT EXISTS "${includeDir}/${first}")
                break()
            endif()
            set(file "${includeDir}/${first}")
        endforeach()
    endforeach()
    set(${outVar} ${kept} PARENT_SCOPE)
endfunction()
