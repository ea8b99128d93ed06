tivral_add_fuzz_test(fuzz_toc SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_disc_image.cpp
  LIBS tivral_cdaudio RUNS 1000)
if(TARGET fuzz_toc)
  target_compile_definitions(fuzz_toc PRIVATE SHEET_SUFFIX=".toc")
endif()
