# qvb_add_tests(TARGET SOURCES...): a GoogleTest program registered with ctest.
# Test suites whose name ends in "Threads" are labelled `threads` (run again under TSan).
# Without QVB_TESTS the program is declared but left out of the build.
include(GoogleTest)

function(qvb_add_tests target)
    if(NOT QVB_TESTS)
        # kept as a target (so callers can link to it) but never built
        add_executable(${target} EXCLUDE_FROM_ALL ${ARGN})
        return()
    endif()
    add_executable(${target} ${ARGN})
    target_link_libraries(${target} PRIVATE qvb_testsupport GTest::gtest_main GTest::gmock)
    target_compile_definitions(${target} PRIVATE
        QVB_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
    gtest_discover_tests(${target} TEST_FILTER "-*Threads.*" DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS unit)
    gtest_discover_tests(${target} TEST_FILTER "*Threads.*" DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS threads)
endfunction()
