kelvara_add_fuzzer(params_file_fuzz ${CMAKE_CURRENT_LIST_DIR}/params_file_fuzz.cpp)
