# Importing a file that differs from the drive in a few rows, against a full import.
add_executable(kelvara_params_import_bench ${CMAKE_CURRENT_LIST_DIR}/params_import_bench.cpp)
target_link_libraries(kelvara_params_import_bench PRIVATE kelvara_core kelvara_sim
                      benchmark::benchmark kelvara_warnings)
target_compile_definitions(kelvara_params_import_bench PRIVATE
                           KELVARA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
