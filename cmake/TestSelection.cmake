# Picks the test sources a build with only some of the tests needs.
#
#   orvo_sources_for_tests(<out-var> <gtest-filter> <source>...)
#
# keeps every source that defines a test whose Suite.Name the filter (positive
# patterns separated by ':', with '*' and '?') matches, and every source that
# defines no test at all (the kit: main, counters, screens).
#
#   orvo_sources_without_tests(<out-var> <gtest-filter> <source>...)
#
# keeps every source but those whose every test the filter matches.
#
# A test added to any file under a matching name is picked up at the next
# configure.

# The filter as a regular expression matching a whole Suite.Name.
function(orvo_test_filter_pattern outVar filter)
    string(REGEX REPLACE "([.+^$()[\\]|\\\\])" "\\\\\\1" pattern "${filter}")
    string(REPLACE "*" ".*" pattern "${pattern}")
    string(REPLACE "?" "." pattern "${pattern}")
    string(REPLACE ":" "|" pattern "${pattern}")
    set(${outVar} "^(${pattern})$" PARENT_SCOPE)
endfunction()

# How many tests a source defines, and how many of them the pattern matches.
function(orvo_count_matching_tests totalVar matchedVar pattern source)
    set(space "[ \t\r\n]*")
    set(word "[A-Za-z_][A-Za-z0-9_]*")
    file(READ "${source}" text)
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)${space}\\(${space}${word}${space},${space}${word}"
        declarations "${text}")
    set(total 0)
    set(matched 0)
    foreach(declaration IN LISTS declarations)
        string(REGEX REPLACE ".*\\(${space}(${word})${space},${space}(${word})$" "\\1.\\2" name "${declaration}")
        math(EXPR total "${total} + 1")
        if(name MATCHES "${pattern}")
            math(EXPR matched "${matched} + 1")
        endif()
    endforeach()
    set(${totalVar} ${total} PARENT_SCOPE)
    set(${matchedVar} ${matched} PARENT_SCOPE)
endfunction()

# Keeps each source with no tests, and each with tests whose counts the
# if() condition `keepIf` (a list, on `matched` and `total`) accepts.
function(orvo_keep_test_sources outVar filter keepIf)
    orvo_test_filter_pattern(pattern "${filter}")
    set(kept)
    foreach(source IN LISTS ARGN)
        orvo_count_matching_tests(total matched "${pattern}" "${source}")
        if(total EQUAL 0 OR ${keepIf})
            list(APPEND kept "${source}")
        endif()
    endforeach()
    set(${outVar} ${kept} PARENT_SCOPE)
endfunction()

function(orvo_sources_for_tests outVar filter)
    orvo_keep_test_sources(kept "${filter}" "matched;GREATER;0" ${ARGN})
    set(${outVar} ${kept} PARENT_SCOPE)
endfunction()

function(orvo_sources_without_tests outVar filter)
    orvo_keep_test_sources(kept "${filter}" "matched;LESS;total" ${ARGN})
    set(${outVar} ${kept} PARENT_SCOPE)
endfunction()
