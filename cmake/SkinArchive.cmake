# The skin archive: everything under res/, zipped at build time, with the build settings
# filled into the embedded product record. The executable carries it as resource ZIPRES
# KROVLIN_RES_SKIN_ARCHIVE (src/resources/ResourceIds.h).
set(KROVLIN_SKIN_ZIP "${CMAKE_BINARY_DIR}/skin/skin.zip")
file(GLOB_RECURSE _skin_files CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}/res" "${CMAKE_SOURCE_DIR}/res/*")
list(FILTER _skin_files EXCLUDE REGEX "(^|/)README\\.md$")
set(_skin_inputs "")
foreach(f IN LISTS _skin_files)
  list(APPEND _skin_inputs "${CMAKE_SOURCE_DIR}/res/${f}")
endforeach()
add_custom_command(
  OUTPUT "${KROVLIN_SKIN_ZIP}"
  COMMAND "${CMAKE_COMMAND}"
          -DSRC=${CMAKE_SOURCE_DIR}/res -DSTAGE=${CMAKE_BINARY_DIR}/skin/stage
          -DOUT=${KROVLIN_SKIN_ZIP} -DKROVLIN_DOWNLOAD_HOST=${KROVLIN_DOWNLOAD_HOST}
          -DKROVLIN_DOWNLOAD_SCHEME=${KROVLIN_DOWNLOAD_SCHEME}
          -P "${CMAKE_SOURCE_DIR}/cmake/PackSkin.cmake"
  DEPENDS ${_skin_inputs} "${CMAKE_SOURCE_DIR}/cmake/PackSkin.cmake"
  COMMENT "Packing the skin archive"
  VERBATIM)
add_custom_target(skin_archive DEPENDS "${KROVLIN_SKIN_ZIP}")
