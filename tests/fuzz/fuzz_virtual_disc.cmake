tivral_add_fuzz_test(fuzz_virtual_disc SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_virtual_disc.cpp
  LIBS tivral_cdaudio RUNS 200000)
