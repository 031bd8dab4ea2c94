# Picks the test sources a build with only some of the tests needs.
#
#   orvo_sources_for_tests(<out-var> <gtest-filter> <source>...)
#
# keeps every source that defines a test whose Suite.Name the filter (positive
# patterns separated by ':', with '*' and '?') matches, and every source that
# defines no test at all (the kit: main, counters, screens). A test added to
# any file under a matching name is picked up at the next configure.

function(orvo_sources_for_tests outVar filter)
    string(REGEX REPLACE "([.+^$()[\\]|\\\\])" "\\\\\\1" pattern "${filter}")
    string(REPLACE "*" ".*" pattern "${pattern}")
    string(REPLACE "?" "." pattern "${pattern}")
    string(REPLACE ":" "|" pattern "${pattern}")
    set(pattern "^(${pattern})$")
    set(space "[ \t\r\n]*")
    set(word "[A-Za-z_][A-Za-z0-9_]*")
    set(kept)
    foreach(source IN LISTS ARGN)
        file(READ "${source}" text)
        string(REGEX MATCHALL "(^|[^A-Za-z0-9_])(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)${space}\\(${space}${word}${space},${space}${word}"
            declarations "${text}")
        if(NOT declarations)
            list(APPEND kept "${source}")
            continue()
        endif()
        foreach(declaration IN LISTS declarations)
            string(REGEX REPLACE ".*\\(${space}(${word})${space},${space}(${word})$" "\\1.\\2" name "${declaration}")
            if(name MATCHES "${pattern}")
                list(APPEND kept "${source}")
                break()
            endif()
        endforeach()
    endforeach()
    set(${outVar} ${kept} PARENT_SCOPE)
endfunction()
