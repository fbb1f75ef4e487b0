# cmake -P script: stage res/ (with @KROVLIN_...@ filled in configure/configure.xml) and zip it.
file(REMOVE_RECURSE "${STAGE}")
file(GLOB_RECURSE FILES RELATIVE "${SRC}" "${SRC}/*")
list(FILTER FILES EXCLUDE REGEX "(^|/)README\\.md$")
list(SORT FILES)
foreach(f IN LISTS FILES)
  if(f STREQUAL "configure/configure.xml")
    configure_file("${SRC}/${f}" "${STAGE}/${f}" @ONLY)
  else()
    configure_file("${SRC}/${f}" "${STAGE}/${f}" COPYONLY)
  endif()
endforeach()
file(REMOVE "${OUT}")
# Fixed timestamps keep the archive byte-identical between builds of the same sources.
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${OUT}" --format=zip "--mtime=2026-01-01 00:00:00 UTC" ${FILES}
                WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zipping the skin archive failed (${rc})")
endif()
