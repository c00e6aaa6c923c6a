# Parameter sweep over the link against the simulated drive with wire timing.
add_executable(link_bench ${CMAKE_CURRENT_LIST_DIR}/link_bench.cpp)
target_link_libraries(link_bench PRIVATE kelvara_sim kelvara_core benchmark::benchmark
                      kelvara_warnings)
target_compile_definitions(link_bench PRIVATE KELVARA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
