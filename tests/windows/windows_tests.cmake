# The Windows build's tests. Built on Windows they run there; cross-built they
# run under Wine (cmake/wine-run) in one shared Wine session, label "windows".
if(NOT CMAKE_CROSSCOMPILING)
    gtest_discover_tests(kelvara_unit_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
    return()
endif()

set(wine_prefix ${CMAKE_BINARY_DIR}/wineprefix)
set(wine_session ${CMAKE_CURRENT_LIST_DIR}/wine_session.sh)

add_test(NAME wine_session_start COMMAND ${wine_session} start ${wine_prefix})
add_test(NAME wine_session_stop COMMAND ${wine_session} stop ${wine_prefix})
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine LABELS windows
                     PASS_REGULAR_EXPRESSION "wine is ready")
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine LABELS windows)

# One test per program: each start under Wine costs more than most test cases.
add_test(NAME windows_unit_tests COMMAND kelvara_unit_tests --gtest_brief=1)
set_tests_properties(windows_unit_tests PROPERTIES FIXTURES_REQUIRED wine LABELS windows
                     ENVIRONMENT "WINEPREFIX=${wine_prefix}")

# kelvaractl.exe against the Linux build's simulated drive, through Wine's COM7.
set(KELVARA_HOST_KELVARACTL "" CACHE FILEPATH
    "kelvaractl of a Linux build of this tree, for the test against its simulated drive")
if(KELVARA_HOST_KELVARACTL)
    add_test(NAME windows_kelvaractl_e2e
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine_e2e.sh $<TARGET_FILE:kelvaractl>
                     ${KELVARA_HOST_KELVARACTL} ${PROJECT_SOURCE_DIR}/data/Language/Define.cfg
                     ${CMAKE_BINARY_DIR}/wine-e2e)
    set_tests_properties(windows_kelvaractl_e2e PROPERTIES FIXTURES_REQUIRED wine
                         LABELS windows ENVIRONMENT "WINEPREFIX=${wine_prefix}")
else()
    message(STATUS "KELVARA_HOST_KELVARACTL not set: no test against the simulated drive")
endif()
