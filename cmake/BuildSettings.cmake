# Service addresses and ids that differ between the test build (loopback, where tests run
# their own small servers) and the shipped build (the maker's hosts). They all land in one
# generated header, krovlin_build_config.h.
option(KROVLIN_LOOPBACK_SERVICES "Point every service address at 127.0.0.1 (test builds)" ON)

if(KROVLIN_LOOPBACK_SERVICES)
  set(_download_scheme "http")  # the tests' download host serves plain HTTP on loopback
  set(_download_host "127.0.0.1:18701")
  set(_cdn_host      "127.0.0.1:18702")
  set(_service_url   "http://127.0.0.1:18703/")
  set(_bootstrap_url "http://127.0.0.1:18704/downloads/service/softwarelog.txt")
  set(_geo_url       "http://127.0.0.1:18705/csv")
  set(_collector_url "http://127.0.0.1:18706/collect")
  set(_tracking_id   "UA-00000000-1")
  set(_signer_name   "Quorvelant Test Signing")
else()
  set(_download_scheme "https")
  set(_download_host "download.quorvelant.example")
  set(_cdn_host      "cdn.quorvelant.example")
  set(_service_url   "https://service.quorvelant.example/")
  set(_bootstrap_url "https://www.quorvelant.example/downloads/service/softwarelog.txt")
  set(_geo_url       "https://geo.quorvelant.example/csv")
  set(_collector_url "https://collect.quorvelant.example/collect")
  set(_tracking_id   "UA-00000000-1")
  set(_signer_name   "Quorvelant")
endif()

set(KROVLIN_DOWNLOAD_SCHEME "${_download_scheme}" CACHE STRING "Scheme of the embedded product record's download address")
set(KROVLIN_DOWNLOAD_HOST "${_download_host}" CACHE STRING "Download host named by the embedded product record")
set(KROVLIN_CDN_HOST "${_cdn_host}" CACHE STRING "Content-delivery host for the product installer")
set(KROVLIN_SERVICE_BASE_URL "${_service_url}" CACHE STRING "Default base URL of the reporting and configuration service")
set(KROVLIN_BOOTSTRAP_URL "${_bootstrap_url}" CACHE STRING "Bootstrap file that may replace the service base URL")
set(KROVLIN_GEOLOCATION_URL "${_geo_url}" CACHE STRING "IP-geolocation service (CSV answer)")
set(KROVLIN_COLLECTOR_URL "${_collector_url}" CACHE STRING "Analytics collector endpoint")
set(KROVLIN_TRACKING_ID "${_tracking_id}" CACHE STRING "Analytics tracking id")
set(KROVLIN_SIGNER_NAME "${_signer_name}" CACHE STRING "Name on the maker's signing certificate (the test certificates carry it)")

# A release build (not loopback) reads its product record and downloads the product over https
# only: whoever sits on the path of a plain address could hand it another record or file. The
# addresses the record names are held to it at run time.
if(KROVLIN_LOOPBACK_SERVICES)
  set(KROVLIN_HTTPS_ONLY 0)
else()
  set(KROVLIN_HTTPS_ONLY 1)
  if(NOT KROVLIN_DOWNLOAD_SCHEME STREQUAL "https")
    message(FATAL_ERROR "KROVLIN_DOWNLOAD_SCHEME: a release build downloads over https only, not '${KROVLIN_DOWNLOAD_SCHEME}'")
  endif()
  foreach(_setting KROVLIN_SERVICE_BASE_URL KROVLIN_BOOTSTRAP_URL)
    if(NOT "${${_setting}}" MATCHES "^https://")
      message(FATAL_ERROR "${_setting}: a release build asks its service over https only, not '${${_setting}}'")
    endif()
  endforeach()
endif()

# The keys every product installer must be signed with (one of them), whatever digest the
# record names: the SHA-256 of the signing certificate's SubjectPublicKeyInfo, 64 hexadecimal
# digits each (scripts/key-pin CERT.pem prints it), separated by ";". A name on a certificate
# can be had by anyone; the key cannot. Empty: the build's own, below.
set(KROVLIN_SIGNER_KEY_PINS "" CACHE STRING "Pinned signing keys of the product installer (SHA-256 of SubjectPublicKeyInfo, ';'-separated)")
if(KROVLIN_SIGNER_KEY_PINS)
  set(_signer_key_pins "${KROVLIN_SIGNER_KEY_PINS}")
elseif(NOT KROVLIN_LOOPBACK_SERVICES)
  # The maker's current signing key and its standby key, so that a move to the standby key
  # needs no new build of this installer. Placeholders until the maker's keys are issued:
  # they match no key, so a shipped build refuses a signature it cannot tie to the maker.
  set(_signer_key_pins "98b20efd11cc090f4074d13a01af640194c8ebf3742fde50dcf01875b697524a;ed1c20c89d7aeb30dba761743fcda89b68f0638b335dcf7bbe6904cec01e81cd")
elseif(WIN32)
  # Test builds: the throwaway test key, which signs the stand-in product installer.
  execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/../scripts/make-test-cert"
                  OUTPUT_VARIABLE _test_cert_dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "scripts/make-test-cert failed: ${_rc}")
  endif()
  execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/../scripts/key-pin" "${_test_cert_dir}/cert.pem"
                  OUTPUT_VARIABLE _signer_key_pins OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "scripts/key-pin failed on ${_test_cert_dir}/cert.pem: ${_rc}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_test_cert_dir}/key.pem")
else()
  set(_signer_key_pins "")  # the native builds check no signatures
endif()
foreach(_pin IN LISTS _signer_key_pins)
  string(STRIP "${_pin}" _pin)
  string(LENGTH "${_pin}" _pin_length)
  if(NOT _pin MATCHES "^[0-9a-fA-F]+$" OR NOT _pin_length EQUAL 64)
    message(FATAL_ERROR "KROVLIN_SIGNER_KEY_PINS: '${_pin}' is not 64 hexadecimal digits")
  endif()
endforeach()
set(KROVLIN_SIGNER_KEY_PINS_TEXT "${_signer_key_pins}")

set(KROVLIN_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/krovlin_build_config.h.in"
               "${KROVLIN_GENERATED_DIR}/krovlin_build_config.h" @ONLY)
add_library(krovlin_build_config INTERFACE)
target_include_directories(krovlin_build_config INTERFACE "${KROVLIN_GENERATED_DIR}")
add_library(qv::build_config ALIAS krovlin_build_config)
