# Link options of fuzz_extract (included by fuzz/CMakeLists.txt with
# ${target} set): the module's calls that change the file system, start
# programs or end the process go through the checks in fuzz_extract.cpp, and
# the heap calls through its reuse of the decoder window.
set(vek_wrapped open open64 creat mkdir rmdir unlink rename truncate chmod utimensat symlink link
    posix_spawn posix_spawnp _ZN2os11exitProcessEi _Z9heapAllocm _Z8heapFreePv)
foreach(symbol ${vek_wrapped})
  target_link_options(${target} PRIVATE -Wl,--wrap=${symbol})
endforeach()
