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

if(NOT TARGET kelvara)
    return()
endif()

# The window's tests that need no simulated drive, on Qt's offscreen platform,
# with the build tree's Qt and MinGW DLLs found through Wine's search path.
get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(qt_bin "${qt_core_dll}" DIRECTORY)
get_filename_component(qt_plugins "${qt_bin}/../plugins" ABSOLUTE)
set(wine_path "")
foreach(dir ${qt_bin} ${KELVARA_WINDOWS_RUNTIME_DIRS})
    string(REPLACE "/" "\\" dir "${dir}")
    list(APPEND wine_path "Z:${dir}")
endforeach()
string(REPLACE ";" "\\;" wine_path "${wine_path}")
add_test(NAME windows_ui_tests COMMAND kelvara_ui_tests --gtest_brief=1)
set_tests_properties(windows_ui_tests PROPERTIES FIXTURES_REQUIRED wine LABELS windows
    ENVIRONMENT "WINEPREFIX=${wine_prefix};QT_QPA_PLATFORM=offscreen;WINEPATH=${wine_path};QT_PLUGIN_PATH=${qt_plugins}")

# The folder a user would zip, made as its install step makes it; the session
# below runs the window from there, so a DLL or plugin left out fails it.
set(windows_folder ${CMAKE_BINARY_DIR}/kelvara-windows)
add_test(NAME windows_folder
         COMMAND sh -c "rm -rf \"$1\" && \"$2\" --install \"$3\" --prefix \"$1\" --strip >/dev/null"
                 sh ${windows_folder} ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR})
set_tests_properties(windows_folder PROPERTIES FIXTURES_SETUP windows_folder LABELS windows)

# kelvara.exe from that folder on a virtual display, Wine's COM1 linked to the
# Linux build's simulated drive: connect, values that follow the drive, a
# parameter written in the window and read back by kelvaractl, a clean exit.
# Its screenshots stay in the work folder.
if(KELVARA_HOST_KELVARACTL)
    add_test(NAME windows_gui_session
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine_gui_session.sh ${windows_folder}
                     ${KELVARA_HOST_KELVARACTL} ${CMAKE_BINARY_DIR}/wine-gui-session)
    set_tests_properties(windows_gui_session PROPERTIES
        FIXTURES_REQUIRED "wine;windows_folder" LABELS windows
        ENVIRONMENT "WINEPREFIX=${wine_prefix}")
endif()
