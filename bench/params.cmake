# Parameter transfers against the simulated drive, and the group grid refresh.
if(KELVARA_BUILD_UI)
    add_executable(kelvara_params_bench ${CMAKE_CURRENT_LIST_DIR}/params_bench.cpp)
    target_link_libraries(kelvara_params_bench PRIVATE kelvara_ui kelvara_sim
                          benchmark::benchmark kelvara_warnings)
    target_compile_definitions(kelvara_params_bench PRIVATE
                               KELVARA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
