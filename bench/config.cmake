# Reading the configuration file and looking texts up.
add_executable(bench_config ${CMAKE_CURRENT_SOURCE_DIR}/config_bench.cpp)
target_link_libraries(bench_config PRIVATE kelvara_core benchmark::benchmark kelvara_warnings)
target_compile_definitions(bench_config PRIVATE KELVARA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
