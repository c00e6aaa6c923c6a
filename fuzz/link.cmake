# The link's reply receiver and block decoder fed with arbitrary drive answers.
kelvara_add_fuzzer(fuzz_link_reply ${CMAKE_CURRENT_LIST_DIR}/link_reply_fuzz.cpp)
