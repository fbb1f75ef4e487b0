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
set(KROVLIN_SIGNER_NAME "${_signer_name}" CACHE STRING "Signer a product installer needs when the product record has no digest")

set(KROVLIN_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/krovlin_build_config.h.in"
               "${KROVLIN_GENERATED_DIR}/krovlin_build_config.h" @ONLY)
add_library(krovlin_build_config INTERFACE)
target_include_directories(krovlin_build_config INTERFACE "${KROVLIN_GENERATED_DIR}")
add_library(qv::build_config ALIAS krovlin_build_config)
