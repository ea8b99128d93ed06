# Cue sheets through our own drive: libcue's parser, the scan beside it and the image laid
# out from what they read, over small files of each kind the sheets may name.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FUZZ_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
tivral_add_fuzz_test(fuzz_cue_sheet SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_cue_sheet.cpp
  LIBS tivral_cdaudio PkgConfig::FUZZ_SNDFILE RUNS 20000)
