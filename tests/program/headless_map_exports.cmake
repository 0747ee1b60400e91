# The example run from the command line with its maps as GIF files and in a
# Word document, on a machine without a display: no DISPLAY, no
# WAYLAND_DISPLAY, no QT_QPA_PLATFORM. Every map must be written all the same.
#   cmake -DQUELM=<program> -DEXAMPLE=<examples/bay> -DWORK=<scratch folder> -P headless_map_exports.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${EXAMPLE}/" DESTINATION "${WORK}")
file(READ "${WORK}/bay.txt" text)
foreach(item Display_Screen_Maps Maps_to_GIF Maps_to_MSWord)
  string(REPLACE "${item}:FALSE" "${item}:TRUE" text "${text}")
endforeach()
file(WRITE "${WORK}/bay.txt" "${text}")

execute_process(
  COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${QUELM}" bay.txt
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the run failed (${rc}):\n${out}\n${err}")
endif()

# The initial condition, time zero and the four steps of 25 years.
file(GLOB gifs "${WORK}/*.gif")
list(LENGTH gifs n)
if(NOT n EQUAL 6)
  message(FATAL_ERROR "expected 6 GIF files, found ${n}: ${gifs}")
endif()
foreach(name "bay, Initial Condition .gif" "bay, 2100, 1 meter .gif" "bay Maps.docx")
  if(NOT EXISTS "${WORK}/${name}")
    message(FATAL_ERROR "missing: ${name}")
  endif()
endforeach()
file(READ "${WORK}/bay, 2100, 1 meter .gif" head LIMIT 6 HEX)
if(NOT head MATCHES "^47494638(37|39)61$")
  message(FATAL_ERROR "not a GIF file: ${head}")
endif()
file(GLOB record "${WORK}/bay_*_(*).txt")
file(READ "${record}" log)
string(REGEX MATCHALL "\"GIF Written:\"" lines "${log}")
list(LENGTH lines n)
if(NOT n EQUAL 6)
  message(FATAL_ERROR "the run record names ${n} GIF files, not 6")
endif()
