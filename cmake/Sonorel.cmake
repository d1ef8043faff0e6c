# Build helpers shared by every area.

# A VST 2 plug-in: a shared library named <name>_x64.so in the given folder, with
# hidden visibility and only the entry points exported.
function(sonorel_add_vst_module target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME ${target})
  endif()
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${SONOREL_TRACKS_DIR})
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME "${ARG_OUTPUT_NAME}_x64" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/vst-exports.map -Wl,--no-undefined)
  target_link_libraries(${target} PRIVATE vst2 ${ARG_LIBS})
endfunction()

# A GoogleTest executable whose cases are registered with CTest under the given labels
# (unit, audio, gui, interop). TIMEOUT is per test case.
function(sonorel_add_gtest target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  sonorel_name_jack_threads(${target})
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
endfunction()

# Under ThreadSanitizer, JACK's client threads start through a frame of ours that the suppression
# file names (tests/support/TsanJackThreads.cpp); every program that may open a JACK client has it.
function(sonorel_name_jack_threads target)
  if(SONOREL_TSAN)
    if(NOT TARGET tsan_jack_threads)
      add_library(tsan_jack_threads OBJECT ${PROJECT_SOURCE_DIR}/tests/support/TsanJackThreads.cpp)
    endif()
    target_link_libraries(${target} PRIVATE tsan_jack_threads)
  endif()
endfunction()

# The program of a sanitizer check, made by the first check that names it; later checks of the same
# program (other arguments) give no SOURCE.
function(sonorel_add_check_program target source)
  if(NOT TARGET ${target})
    add_executable(${target} ${source})
    target_link_libraries(${target} PRIVATE ${ARGN})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    sonorel_name_jack_threads(${target})
  endif()
endfunction()

# A ThreadSanitizer check: a program with a planted fault of ours that must still be reported with
# the project's suppression file in force. The test passes on the report (EXPECT, a regular
# expression over TSan's output), whatever the exit status. QUIET turns it round: the fault is one
# the file must drop, and the test passes only when the program ends well with no report at all.
# NO_SUPPRESSIONS runs it without the file (to show that the fault is reported at all); ARGS are
# passed to the program, NAME tells two checks of one program apart. The TSan build only.
function(sonorel_add_tsan_check target)
  cmake_parse_arguments(ARG "QUIET;NO_SUPPRESSIONS" "SOURCE;LABEL;TIMEOUT;EXPECT;NAME" "LIBS;ARGS" ${ARGN})
  sonorel_add_check_program(${target} "${ARG_SOURCE}" ${ARG_LIBS})
  if(NOT ARG_NAME)
    set(ARG_NAME ${target})
  endif()
  set(options "exitcode=66")
  if(NOT ARG_NO_SUPPRESSIONS)
    set(options "suppressions=${PROJECT_SOURCE_DIR}/scripts/tsan.supp:${options}")
  endif()
  add_test(NAME tsan_reports_${ARG_NAME} COMMAND ${target} ${ARG_ARGS})
  set_tests_properties(tsan_reports_${ARG_NAME} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "TSAN_OPTIONS=${options}")
  if(ARG_QUIET)
    set_tests_properties(tsan_reports_${ARG_NAME} PROPERTIES FAIL_REGULAR_EXPRESSION "ThreadSanitizer")
  else()
    set_tests_properties(tsan_reports_${ARG_NAME} PROPERTIES PASS_REGULAR_EXPRESSION "${ARG_EXPECT}")
  endif()
endfunction()

# A LeakSanitizer check: a program with a planted leak of ours that must still be reported with the
# project's suppression file in force (EXPECT, a regular expression over the report). ARGS are
# passed to the program, NAME tells two checks of one program apart. The AddressSanitizer build only.
function(sonorel_add_leak_check target)
  cmake_parse_arguments(ARG "" "SOURCE;LABEL;TIMEOUT;EXPECT;NAME" "LIBS;ARGS" ${ARGN})
  sonorel_add_check_program(${target} "${ARG_SOURCE}" ${ARG_LIBS})
  if(NOT ARG_NAME)
    set(ARG_NAME ${target})
  endif()
  add_test(NAME lsan_reports_${ARG_NAME} COMMAND ${target} ${ARG_ARGS})
  set_tests_properties(lsan_reports_${ARG_NAME} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp"
    PASS_REGULAR_EXPRESSION "${ARG_EXPECT}")
endfunction()
