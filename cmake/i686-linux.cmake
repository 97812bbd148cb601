# The module's 32-bit code on Linux: libraries, module and test programs for
# i686, run under qemu-i386 (scripts/qemu-run.sh), since the shipping module
# is 32-bit and this kind of machine cannot execute 32-bit programs itself.
# The C++ runtime is linked statically, the C library dynamically (the i386
# libc6 package); a fully static module would be larger than the 512 KiB in
# which the module looks for its archive.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/qemu-run.sh)
