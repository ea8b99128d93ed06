# Warnings apply to our own targets only; third-party headers come in as system includes.
add_compile_options(-Wall -Wextra -Wpedantic)
if(TIVRAL_WERROR)
  add_compile_options(-Werror)
endif()
# GCC 12 at -O3 warns of overlapping copies inside std::string that cannot happen (GCC bug
# 105329); the warning stays on elsewhere.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

if(TIVRAL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer cannot share a build with AddressSanitizer, nor with the fuzz targets.
if(TIVRAL_TSAN)
  if(TIVRAL_SANITIZE OR TIVRAL_FUZZ)
    message(FATAL_ERROR "TIVRAL_TSAN goes in a build of its own, without TIVRAL_SANITIZE or TIVRAL_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# A fuzz target links libFuzzer's main; the library code under test is instrumented too.
function(tivral_add_fuzzer name)
  if(NOT TIVRAL_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

if(TIVRAL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
