# Third-party libraries under one set of names for both worlds:
#   qv::curl qv::tinyxml2 qv::easylogging qv::zlib, and natively qv::crypto and qv::ssl
#   (OpenSSL, which the native libcurl speaks TLS with).
# libcurl is built from Debian's source package by scripts/build-deps into its cache, linked
# as build/deps/<triple or "native">, HTTP/HTTPS only everywhere. Natively the others are
# Debian's -dev packages; for Windows tinyxml2 is built the same way as libcurl.

# easylogging++ is compiled from the sources libeasyloggingpp-dev ships, with the same
# switches everywhere so that every translation unit agrees on them.
find_file(KROVLIN_ELPP_SOURCE easylogging++.cc PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
get_filename_component(_elpp_dir "${KROVLIN_ELPP_SOURCE}" DIRECTORY)
set(_elpp_copy "${CMAKE_BINARY_DIR}/third_party/easyloggingpp")
file(MAKE_DIRECTORY "${_elpp_copy}")
configure_file("${_elpp_dir}/easylogging++.h" "${_elpp_copy}/easylogging++.h" COPYONLY)
configure_file("${_elpp_dir}/easylogging++.cc" "${_elpp_copy}/easylogging++.cc" COPYONLY)
add_library(qv_easylogging STATIC "${_elpp_copy}/easylogging++.cc")
target_include_directories(qv_easylogging SYSTEM PUBLIC "${_elpp_copy}")
target_compile_definitions(qv_easylogging PUBLIC
  ELPP_THREAD_SAFE ELPP_FORCE_USE_STD_THREAD ELPP_NO_DEFAULT_LOG_FILE
  ELPP_DISABLE_DEFAULT_CRASH_HANDLING)
if(WIN32)
  target_compile_definitions(qv_easylogging PUBLIC ELPP_WINSOCK2)
endif()
set_target_properties(qv_easylogging PROPERTIES CXX_CLANG_TIDY "")
target_compile_options(qv_easylogging PRIVATE -w)
find_package(Threads REQUIRED)
target_link_libraries(qv_easylogging PUBLIC Threads::Threads)
add_library(qv::easylogging ALIAS qv_easylogging)

if(WIN32)
  set(KROVLIN_DEPS_DIR "${CMAKE_SOURCE_DIR}/build/deps/${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32"
      CACHE PATH "Windows third-party libraries built by scripts/build-deps")
  if(NOT EXISTS "${KROVLIN_DEPS_DIR}/versions.cmake")
    message(FATAL_ERROR "No Windows libraries in ${KROVLIN_DEPS_DIR}: run scripts/build-deps first")
  endif()
  include("${KROVLIN_DEPS_DIR}/versions.cmake")

  add_library(qv_zlib INTERFACE)
  target_link_libraries(qv_zlib INTERFACE /usr/${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32/lib/libz.a)
  add_library(qv::zlib ALIAS qv_zlib)

  set(_curl_needs "qv::zlib;ws2_32;wldap32;crypt32;bcrypt;advapi32;secur32;normaliz")

  add_library(qv_tinyxml2 STATIC IMPORTED GLOBAL)
  set_target_properties(qv_tinyxml2 PROPERTIES
    IMPORTED_LOCATION "${KROVLIN_TINYXML2_DIR}/lib/libtinyxml2.a"
    INTERFACE_INCLUDE_DIRECTORIES "${KROVLIN_TINYXML2_DIR}/include")
  add_library(qv::tinyxml2 ALIAS qv_tinyxml2)
else()
  set(KROVLIN_DEPS_DIR "${CMAKE_SOURCE_DIR}/build/deps/native"
      CACHE PATH "Native libcurl built by scripts/build-deps")
  if(NOT EXISTS "${KROVLIN_DEPS_DIR}/versions.cmake")
    message(FATAL_ERROR "No native libcurl in ${KROVLIN_DEPS_DIR}: run scripts/build-deps native first")
  endif()
  include("${KROVLIN_DEPS_DIR}/versions.cmake")
  find_package(ZLIB REQUIRED)
  add_library(qv::zlib ALIAS ZLIB::ZLIB)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL)
  add_library(qv::crypto ALIAS OpenSSL::Crypto)
  add_library(qv::ssl ALIAS OpenSSL::SSL)
  set(_curl_needs "OpenSSL::SSL;OpenSSL::Crypto;ZLIB::ZLIB;Threads::Threads")
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
  add_library(qv::tinyxml2 ALIAS PkgConfig::TINYXML2)
endif()

# The static libcurl of scripts/build-deps, on either side.
add_library(qv_curl STATIC IMPORTED GLOBAL)
set_target_properties(qv_curl PROPERTIES
  IMPORTED_LOCATION "${KROVLIN_CURL_DIR}/lib/libcurl.a"
  INTERFACE_INCLUDE_DIRECTORIES "${KROVLIN_CURL_DIR}/include"
  INTERFACE_COMPILE_DEFINITIONS "CURL_STATICLIB"
  INTERFACE_LINK_LIBRARIES "${_curl_needs}")
if(KROVLIN_CURL_SEES_BUFFERED_TLS)
  set_property(TARGET qv_curl APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS QV_CURL_SEES_BUFFERED_TLS)
endif()
add_library(qv::curl ALIAS qv_curl)
