# The seed maker (make_seeds.cpp), built on request only.
if(NOT TARGET make_unpack_seeds)
  add_executable(make_unpack_seeds EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/make_seeds.cpp)
  target_link_libraries(make_unpack_seeds PRIVATE vekpacklib)
endif()
