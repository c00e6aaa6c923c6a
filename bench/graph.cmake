# Graph painting and cubic spline benchmarks. Results: bench/results/graph.txt (scope
# tools on the graph: bench/results/graph_scope.txt).
add_executable(kelvara_bench_spline ${CMAKE_CURRENT_LIST_DIR}/graph_spline_bench.cpp)
target_link_libraries(kelvara_bench_spline PRIVATE kelvara_core benchmark::benchmark
                      kelvara_warnings)

if(TARGET kelvara_ui)
    add_executable(kelvara_bench_graph ${CMAKE_CURRENT_LIST_DIR}/graph_paint_bench.cpp)
    target_link_libraries(kelvara_bench_graph PRIVATE kelvara_ui benchmark::benchmark
                          kelvara_warnings)
endif()
