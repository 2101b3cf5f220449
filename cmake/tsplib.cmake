# The three public TSPLIB instances offered by name (berlin52, eil51, st70).
# They are public benchmark data that this repository does not carry: they
# are compiled into movra_problems from the folder MOVRA_TSPLIB_DIR, each file
# checked against its published sha256 here and again whenever it is
# embedded. Without that folder the build still succeeds; the three names are
# then refused (problems::tsp_builtin_available() is false) and the tests
# that need them skip.
set(movra_tsplib_files
  berlin52.tsp 8496a5838133e3c3eb25a9fa8893b1ac302593fc8dc325350643a0cabd8abadc
  eil51.tsp 66c05ad077ffd64d5778e358bbd16be049f8c8ae880cbd24f034487331d1ccce
  st70.tsp 60c09e8886609bf22d6dc699fe7d7aa1924207d084578aad1a377ec65cf15b1b)

set(MOVRA_TSPLIB_FOUND OFF)
set(MOVRA_TSPLIB_PATH "")
if(MOVRA_TSPLIB_DIR AND IS_DIRECTORY "${MOVRA_TSPLIB_DIR}")
  get_filename_component(MOVRA_TSPLIB_PATH "${MOVRA_TSPLIB_DIR}" ABSOLUTE)
  set(pairs ${movra_tsplib_files})
  while(pairs)
    list(POP_FRONT pairs file want)
    set(path ${MOVRA_TSPLIB_PATH}/${file})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "MOVRA_TSPLIB_DIR (${MOVRA_TSPLIB_PATH}) has no ${file}: point it at a folder "
                          "holding berlin52.tsp, eil51.tsp and st70.tsp, or at none to build without them")
    endif()
    file(SHA256 ${path} got)
    if(NOT got STREQUAL want)
      message(FATAL_ERROR "${path} is not the published TSPLIB file: sha256 ${got}, expected ${want}")
    endif()
    string(MAKE_C_IDENTIFIER "tsplib/${file}" ident)
    set(out ${CMAKE_BINARY_DIR}/embedded/${ident}.cpp)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${path} -DOUT=${out} -DNAME=${ident} -DSHA256=${want}
              -P ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
      DEPENDS ${path} ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
      VERBATIM)
    target_sources(movra_problems PRIVATE ${out})
  endwhile()
  target_compile_definitions(movra_problems PRIVATE MOVRA_TSPLIB_BUILTIN=1)
  set(MOVRA_TSPLIB_FOUND ON)
  message(STATUS "TSPLIB instances compiled in from ${MOVRA_TSPLIB_PATH}")
else()
  set(level STATUS)
  if(NOT MOVRA_TSPLIB_DIR STREQUAL "${PROJECT_SOURCE_DIR}/../shared/data/tsplib")
    set(level WARNING)  # a folder named on purpose but not there
  endif()
  message(${level} "No TSPLIB data at MOVRA_TSPLIB_DIR (${MOVRA_TSPLIB_DIR}): berlin52, eil51 and st70 "
                   "are left out of this build")
endif()
