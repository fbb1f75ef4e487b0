# Windows test programs that talk to the stand-in services of tests/servers/product_service_stubs.py.
# The servers are one CTest fixture (tests/support); the cases share them (and the registry
# identity), so they take one resource lock and run one at a time.
function(krovlin_add_stubbed_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE ${T_LIBS} qv::platform qv::gtest qv::warnings)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES LABELS "${T_LABELS}" TIMEOUT 300
                                  FIXTURES_REQUIRED product_stubs RESOURCE_LOCK product_services)
endfunction()

