# Third-party libraries under one set of names for both worlds:
#   qv::curl qv::tinyxml2 qv::easylogging qv::zlib, and natively qv::crypto (OpenSSL libcrypto).
# Natively they are Debian's -dev packages; for Windows they are built from Debian's
# source packages by scripts/build-win-deps into build/deps/<triple>.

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
      CACHE PATH "Windows third-party libraries built by scripts/build-win-deps")
  if(NOT EXISTS "${KROVLIN_DEPS_DIR}/versions.cmake")
    message(FATAL_ERROR "No Windows libraries in ${KROVLIN_DEPS_DIR}: run scripts/build-win-deps first")
  endif()
  include("${KROVLIN_DEPS_DIR}/versions.cmake")

  add_library(qv_zlib INTERFACE)
  target_link_libraries(qv_zlib INTERFACE /usr/${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32/lib/libz.a)
  add_library(qv::zlib ALIAS qv_zlib)

  add_library(qv_curl STATIC IMPORTED GLOBAL)
  set_target_properties(qv_curl PROPERTIES
    IMPORTED_LOCATION "${KROVLIN_CURL_DIR}/lib/libcurl.a"
    INTERFACE_INCLUDE_DIRECTORIES "${KROVLIN_CURL_DIR}/include"
    INTERFACE_COMPILE_DEFINITIONS "CURL_STATICLIB"
    INTERFACE_LINK_LIBRARIES "qv::zlib;ws2_32;wldap32;crypt32;bcrypt;advapi32;secur32;normaliz")
  add_library(qv::curl ALIAS qv_curl)

  add_library(qv_tinyxml2 STATIC IMPORTED GLOBAL)
  set_target_properties(qv_tinyxml2 PROPERTIES
    IMPORTED_LOCATION "${KROVLIN_TINYXML2_DIR}/lib/libtinyxml2.a"
    INTERFACE_INCLUDE_DIRECTORIES "${KROVLIN_TINYXML2_DIR}/include")
  add_library(qv::tinyxml2 ALIAS qv_tinyxml2)
else()
  find_package(CURL REQUIRED)
  add_library(qv::curl ALIAS CURL::libcurl)
  find_package(ZLIB REQUIRED)
  add_library(qv::zlib ALIAS ZLIB::ZLIB)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  add_library(qv::crypto ALIAS OpenSSL::Crypto)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
  add_library(qv::tinyxml2 ALIAS PkgConfig::TINYXML2)
endif()
