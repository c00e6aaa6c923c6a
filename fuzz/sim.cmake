# The simulated drive's request side (framer and request handler) with any bytes
# from the master.
kelvara_add_fuzzer(fuzz_sim_request ${CMAKE_CURRENT_LIST_DIR}/sim_request_fuzz.cpp)
target_link_libraries(fuzz_sim_request PRIVATE kelvara_sim)
