# The window's event loop against the simulated drive with wire-time emulation:
# the longest gap between two turns of the loop while the pages talk to the drive.
if(KELVARA_BUILD_UI)
    add_executable(bench_gui_stall ${CMAKE_CURRENT_LIST_DIR}/gui_stall_bench.cpp)
    target_include_directories(bench_gui_stall PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(bench_gui_stall PRIVATE kelvara_ui kelvara_sim kelvara_test_support
                          Qt6::Test benchmark::benchmark kelvara_warnings)
    target_compile_definitions(bench_gui_stall PRIVATE
        KELVARA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
