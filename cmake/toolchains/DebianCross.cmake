# Builds with one of Debian's cross compilers against a sysroot that holds the target's own -dev packages, unpacked
# from their .deb files by scripts/cross-test, so that the host's packages stay as they are. The including file sets
# CMAKE_SYSTEM_PROCESSOR, which names the sysroot, the compiler's triple and the target's multiarch folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${quirelaCompilerTriple}-gcc)
set(CMAKE_CXX_COMPILER ${quirelaCompilerTriple}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${quirelaMultiarch})

cmake_path(ABSOLUTE_PATH CMAKE_CURRENT_LIST_DIR NORMALIZE OUTPUT_VARIABLE toolchainDir)
cmake_path(APPEND toolchainDir ../../build/sysroot/${CMAKE_SYSTEM_PROCESSOR} OUTPUT_VARIABLE quirelaSysroot)
cmake_path(NORMAL_PATH quirelaSysroot)
set(compilerRuntime /usr/${quirelaCompilerTriple}/lib)

set(CMAKE_FIND_ROOT_PATH ${quirelaSysroot} /usr/${quirelaCompilerTriple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run in place, the target's loader and libraries being nowhere on the host's search path: each names
# the cross compiler's loader and, through an rpath that also serves the libraries it loads, every library folder.
set(libraryDirs ${compilerRuntime} ${quirelaSysroot}/usr/lib/${quirelaMultiarch}
    ${quirelaSysroot}/usr/lib/${quirelaMultiarch}/android)
list(JOIN libraryDirs : libraryPath)
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,--dynamic-linker=${compilerRuntime}/${quirelaLoader} -Wl,--disable-new-dtags -Wl,-rpath,${libraryPath}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--disable-new-dtags -Wl,-rpath-link,${libraryPath}")
