set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# Stored ids and merge results must be the same bytes on every machine, so the compiler may not fuse arithmetic. This is
# the one place that keeps it so: the page scanner's plain sums for paths under unit matrices rely on it too.
add_compile_options(-ffp-contract=off -ffunction-sections -fdata-sections)
# Nor may 32-bit x86 compute in the x87 unit, whose 80-bit registers round only when they spill, so that a result
# would depend on register allocation: SSE2 computes in doubles as every other target does.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 raises these on correct uses of std::string, std::vector and std::optional.
  add_compile_options(-Wno-restrict -Wno-maybe-uninitialized -Wno-stringop-overflow -Wno-array-bounds)
endif()
if(QUIRELA_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

if(QUIRELA_SANITIZERS)
  add_compile_options(-fsanitize=${QUIRELA_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=${QUIRELA_SANITIZERS})
endif()
if(QUIRELA_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
