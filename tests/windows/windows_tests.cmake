# The Windows build's tests, run under Wine (cmake/wine-run) in one shared Wine
# session. Label "windows".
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
