# 32-bit x86, whose widths are those of an older or smaller phone. Its programs run here natively; the preset names
# "env" as their emulator so that CMake runs those that the build itself uses.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(quirelaCompilerTriple i686-linux-gnu)
set(quirelaMultiarch i386-linux-gnu)
set(quirelaLoader ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
