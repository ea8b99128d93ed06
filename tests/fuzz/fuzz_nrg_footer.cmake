# Nero image footers through our own reading of them, which stands before libcdio's.
tivral_add_fuzz_test(fuzz_nrg_footer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_nrg_footer.cpp
  LIBS tivral_cdaudio RUNS 20000)
