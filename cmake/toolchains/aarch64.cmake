# 64-bit ARM, as most phones are.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(quirelaCompilerTriple aarch64-linux-gnu)
set(quirelaMultiarch aarch64-linux-gnu)
set(quirelaLoader ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
