tivral_add_fuzz_test(fuzz_mci SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_mci.cpp LIBS tivral_mci RUNS 50000)
