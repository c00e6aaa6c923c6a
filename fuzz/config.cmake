# The configuration reader with any bytes as the file.
kelvara_add_fuzzer(fuzz_config_reader ${CMAKE_CURRENT_SOURCE_DIR}/config_reader_fuzz.cpp)
