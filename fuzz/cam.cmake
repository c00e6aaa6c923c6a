# Cam tables as kelvaractl reads them, through the spline to the drive's block.
kelvara_add_fuzzer(cam_csv_fuzz ${CMAKE_CURRENT_LIST_DIR}/cam_csv_fuzz.cpp)
