tivral_add_fuzz_test(fuzz_disc_answer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_disc_answer.cpp LIBS tivral_musicbrainz_lookup
  RUNS 20000)
