# Sustained sampling through the waveform page against the simulated drive
# with wire-time emulation; needs the UI and the test helpers.
if(KELVARA_BUILD_UI AND TARGET kelvara_test_support)
    add_executable(waveform_bench ${CMAKE_CURRENT_LIST_DIR}/waveform_bench.cpp)
    target_link_libraries(waveform_bench PRIVATE kelvara_ui kelvara_test_support
                          Qt6::Test benchmark::benchmark kelvara_warnings)
    add_dependencies(waveform_bench kelvaractl)
    target_compile_definitions(waveform_bench PRIVATE
        KELVARACTL_PATH="$<TARGET_FILE:kelvaractl>")
endif()
