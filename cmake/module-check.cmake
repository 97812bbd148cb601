# Run after the Windows module links (cmake -P): fails the build when the
# module carries the C++ library's runtime (exception support, terminate
# handler, demangler) or, with SIZE_BUDGET set, when the stripped module is
# larger than the budget. The module is prepended to every installer, so its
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
