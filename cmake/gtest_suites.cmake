# Read by ctest before it runs the tests (tests/CMakeLists.txt adds it to
# TEST_INCLUDE_FILES once per test program): one test per GoogleTest suite of
# the program, named <prefix>.<suite>, which runs the suite's cases in one
# process. For programs that run under Wine, where every process start costs
# a fraction of a second: one test per case would pay that hundreds of times.
#
# The suites come from the program's --gtest_list_tests, run through the
# emulator once after each build of the program and kept beside it.
#
# Set by the including file: VEK_SUITES_PREFIX, VEK_SUITES_PROGRAM,
# VEK_SUITES_EMULATOR, VEK_SUITES_CACHE (the kept tests), VEK_SUITES_EXCLUDE
# (suites that have a test of their own) and VEK_SUITES_PROPERTIES (of every
# test).
if(NOT EXISTS "${VEK_SUITES_PROGRAM}")
  # Not built yet: the program's own name stands for it, and fails.
  add_test("${VEK_SUITES_PREFIX}_NOT_BUILT" "${VEK_SUITES_PROGRAM}")
  return()
endif()

if(NOT EXISTS "${VEK_SUITES_CACHE}" OR "${VEK_SUITES_PROGRAM}" IS_NEWER_THAN "${VEK_SUITES_CACHE}")
  execute_process(COMMAND ${VEK_SUITES_EMULATOR} "${VEK_SUITES_PROGRAM}" --gtest_list_tests
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 300)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Cannot list the tests of ${VEK_SUITES_PROGRAM} (${result}):\n${listing}\n${errors}")
  endif()
  string(REPLACE "\r" "" listing "${listing}")
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  foreach(line IN LISTS lines)
    # Suite lines start in the first column and end in '.' (a parameterised
    # suite adds a comment after it); case lines are indented.
    if(NOT line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      continue()
    endif()
    set(suite "${CMAKE_MATCH_1}")
    list(FIND VEK_SUITES_EXCLUDE "${suite}" excluded)
    if(NOT excluded EQUAL -1)
      continue()
    endif()
    set(name "${VEK_SUITES_PREFIX}.${suite}")
    string(APPEND script "add_test([==[${name}]==]")
    foreach(word IN LISTS VEK_SUITES_EMULATOR)
      string(APPEND script " [==[${word}]==]")
    endforeach()
    string(APPEND script " [==[${VEK_SUITES_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n")
    if(VEK_SUITES_PROPERTIES)
      string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES")
      foreach(word IN LISTS VEK_SUITES_PROPERTIES)
        string(APPEND script " [==[${word}]==]")
      endforeach()
      string(APPEND script ")\n")
    endif()
  endforeach()
  file(WRITE "${VEK_SUITES_CACHE}" "${script}")
endif()
include("${VEK_SUITES_CACHE}")
