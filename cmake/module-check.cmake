# Run after the Windows module links (cmake -P): fails the build when the
# module carries the C++ library's runtime (exception support, terminate
# handler, demangler), when it needs runtime pseudo-relocations, or, with
# SIZE_BUDGET set, when the stripped module is larger than the budget. The module is prepended to every installer, so its
# size is a cost each download pays.
#   MODULE       the linked module
#   MAP          its link map
#   STRIP        the toolchain's strip
#   SIZE_BUDGET  bytes, optional
#   OBJDUMP      the toolchain's objdump, for the 32-bit module's stack probes (optional)
file(STRINGS "${MAP}" runtime REGEX "^[^ ].*(libstdc\\+\\+|libsupc\\+\\+|libgcc_eh)\\.a\\(")
if(runtime)
  list(GET runtime 0 first)
  message(FATAL_ERROR "the module links the C++ runtime (${first}); see ${MAP} for what asks for it")
endif()
# The Windows module starts without the C runtime's start-up code, which is
# what applies runtime pseudo-relocations (references to a library's data or
# functions that the compiler did not mark as imported): the module must have
# none.
file(STRINGS "${MAP}" psrelocs REGEX "__rt_psrelocs_size = ")
if(psrelocs AND NOT psrelocs MATCHES "0x0+ +__rt_psrelocs_size")
  message(FATAL_ERROR "the module needs runtime pseudo-relocations, which its entry does not apply; "
                      "see .rdata_runtime_pseudo_reloc in ${MAP}")
endif()
# The 32-bit module's code probes frames of a page or more itself, a page at
# a time (CMakeLists.txt: -fstack-clash-protection instead of the runtime's
# probe); nothing here runs 32-bit Windows code, so the check is made on the
# code: every such allocation must be followed at once by its probe.
if(OBJDUMP)
  set(listing "${MODULE}.s")
  execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${MODULE}" OUTPUT_FILE "${listing}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${MODULE}")
  endif()
  file(STRINGS "${listing}" lines REGEX "sub +\\$0x[0-9a-f]+,%esp|orl +\\$0x0,\\(%esp\\)")
  file(REMOVE "${listing}")
  set(expected "")
  set(frames 0)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^ *([0-9a-f]+):" at "${line}")
    math(EXPR address "0x${CMAKE_MATCH_1}")
    if(expected)
      if(NOT line MATCHES "orl" OR NOT address EQUAL expected)
        message(FATAL_ERROR "a frame of a page or more is not probed: ${allocation}")
      endif()
      set(expected "")
    endif()
    if(line MATCHES "sub +\\$0x([0-9a-f]+),%esp")
      # (eight digits are a negative immediate: the stack given back)
      string(LENGTH "${CMAKE_MATCH_1}" digits)
      math(EXPR bytes "0x${CMAKE_MATCH_1}")
      if(digits LESS 8 AND bytes GREATER_EQUAL 4096)
        # sub with a 32-bit immediate is 6 bytes long.
        math(EXPR expected "${address} + 6")
        set(allocation "${line}")
        math(EXPR frames "${frames} + 1")
      endif()
    endif()
  endforeach()
  if(expected)
    message(FATAL_ERROR "a frame of a page or more is not probed: ${allocation}")
  endif()
  message(STATUS "stack probes: ${frames} allocations of a page, each probed")
endif()
if(SIZE_BUDGET)
  set(stripped "${MODULE}.stripped")
  execute_process(COMMAND "${STRIP}" -o "${stripped}" "${MODULE}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "strip failed on ${MODULE}")
  endif()
  file(SIZE "${stripped}" size)
  file(REMOVE "${stripped}")
  math(EXPR left "${SIZE_BUDGET} - ${size}")
  message(STATUS "module size (stripped): ${size} bytes, budget ${SIZE_BUDGET}, ${left} left")
  if(size GREATER SIZE_BUDGET)
    message(FATAL_ERROR "the stripped module is ${size} bytes, over its budget of ${SIZE_BUDGET}")
  endif()
endif()
