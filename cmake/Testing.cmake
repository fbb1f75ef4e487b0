# GoogleTest for both worlds: Debian's prebuilt libraries natively, its sources
# (/usr/src/googletest) compiled with the cross compiler for Windows.
# Windows test programs run through scripts/wine-run with a private WINEPREFIX in the build folder.
enable_testing()
include(GoogleTest)

if(WIN32)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  add_library(qv_gtest INTERFACE)
  target_link_libraries(qv_gtest INTERFACE gtest gmock gtest_main)
  set(KROVLIN_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/scripts/wine-run;${KROVLIN_WINEPREFIX}")
else()
  find_package(GTest REQUIRED)
  add_library(qv_gtest INTERFACE)
  target_link_libraries(qv_gtest INTERFACE GTest::gtest GTest::gmock GTest::gtest_main)
endif()
add_library(qv::gtest ALIAS qv_gtest)

# krovlin_add_gtest(name SOURCES ... LIBS ... [LABELS ...] [RESOURCE_LOCK name] [OWN_SLOT filter])
# One test program; its cases are discovered when CTest runs, so that building never needs Wine.
function(krovlin_add_gtest name)
  # RESOURCE_LOCK: one name that every discovered case holds while it runs.
  # OWN_SLOT: a gtest filter of the cases that hold the system's focus or the pointer. Windows
  # of the cases running beside them on the shared display and Wine server take both at any
  # moment, so these run in a slot of their own (KROVLIN_OWN_SLOT); the others stay on the
  # shared prefix, which starts them much faster.
  cmake_parse_arguments(T "" "RESOURCE_LOCK;OWN_SLOT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qv::gtest qv::warnings)
  # Labels go on the folder: the discovery script cannot carry a list-valued property.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${T_LABELS})
  set(_lock)
  if(T_RESOURCE_LOCK)
    set(_lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  set(_discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300 ${_lock})
  if(NOT T_OWN_SLOT)
    gtest_discover_tests(${name} ${_discovery})
    return()
  endif()
  if(NOT WIN32)
    message(FATAL_ERROR "${name}: OWN_SLOT is for the Windows test programs")
  endif()
  gtest_discover_tests(${name} ${_discovery} TEST_FILTER "-${T_OWN_SLOT}")
  # Each discovery takes the program's emulator as it is when it is declared.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR "${KROVLIN_OWN_SLOT};${CMAKE_CROSSCOMPILING_EMULATOR}")
  gtest_discover_tests(${name} ${_discovery} TEST_FILTER "${T_OWN_SLOT}")
endfunction()
