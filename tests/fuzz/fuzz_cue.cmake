tivral_add_fuzz_test(fuzz_cue SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_cue.cpp
  LIBS tivral_cdaudio RUNS 20000)
