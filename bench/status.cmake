# One status poll (two state blocks, inputs, coils) against the simulated drive
# with wire-time emulation, and the line's floor for the same requests.
add_executable(bench_status ${CMAKE_CURRENT_LIST_DIR}/status_bench.cpp)
target_include_directories(bench_status PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_status PRIVATE kelvara_core kelvara_sim benchmark::benchmark
                      kelvara_warnings)
