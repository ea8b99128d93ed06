tivral_add_fuzz_test(fuzz_cue SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_disc_image.cpp
  LIBS tivral_cdaudio RUNS 1000)
if(TARGET fuzz_cue)
  target_compile_definitions(fuzz_cue PRIVATE SHEET_SUFFIX=".cue")
endif()
