tivral_add_fuzz_test(fuzz_profile SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_profile.cpp LIBS tivral_profile RUNS 20000)
