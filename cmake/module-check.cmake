# Run after the Windows module links (cmake -P): fails the build when the
# module carries the C++ library's runtime (exception support, terminate
# handler, demangler), when it needs runtime pseudo-relocations, or, with
# SIZE_BUDGET set, when the stripped module is larger than the budget. The module is prepended to every installer, so its
# size is a cost each download pays.
#   MODULE       the linked module
#   MAP          its link map
#   STRIP        the toolchain's strip
#   SIZE_BUDGET  bytes, optional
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
