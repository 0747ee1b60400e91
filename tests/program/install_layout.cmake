# "cmake --install" into a fresh prefix puts the program, its user guide and
# the examples in the usual places, and the installed program finds its guide
# there, while the program in the build folder finds the guide of the sources.
#   cmake -DBUILD=<build folder> -DQUELM=<program in it> -DPREFIX=<scratch prefix> -P install_layout.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the install failed (${rc}):\n${out}\n${err}")
endif()

foreach(file bin/quelm bin/quelm_shapefiles share/quelm/guide/index.md share/quelm/guide/running.md
             share/quelm/guide/images/help-window.png share/quelm/examples/bay/bay.txt
             share/quelm/examples/bay/dem.asc share/doc/quelm/README.md share/doc/quelm/LICENSE)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "the install has no ${file}")
  endif()
endforeach()
function(expect_guide program guide)
  execute_process(
    COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${program}" --help
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} --help failed (${rc}):\n${out}\n${err}")
  endif()
  string(FIND "${out}" "The user guide: ${guide}/index.md" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${program} --help does not name the guide ${guide}:\n${out}")
  endif()
endfunction()
expect_guide("${PREFIX}/bin/quelm" "${PREFIX}/share/quelm/guide")
expect_guide("${QUELM}" "${BUILD}/guide")
file(REMOVE_RECURSE "${PREFIX}")
