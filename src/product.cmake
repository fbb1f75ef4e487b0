# The product layer: product record, host probes, logging set-up, analytics client.
#   qv_product_core  portable rules: service document and embedded labels, work-file names,
#                    custom dimensions, host names, the analytics client over IWebLog
#   qv_product       Windows: CConfigure, FuntionImpl probes, logging set-up, the single client
set(_qv_platform ${CMAKE_SOURCE_DIR}/platform)

add_library(qv_product_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ProductDocument.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WorkFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EventDimensions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostNames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CUserLog.cpp)
target_include_directories(qv_product_core PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${_qv_platform}
                           ${CMAKE_SOURCE_DIR}/weblog)
target_link_libraries(qv_product_core PUBLIC qv::tinyxml2 qv::named_lock Threads::Threads PRIVATE qv::warnings)
add_library(qv::product_core ALIAS qv_product_core)

if(WIN32)
  add_library(qv_product STATIC
    ${CMAKE_CURRENT_LIST_DIR}/CConfigure.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FuntionImpl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LoggingSetup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EmbeddedConfigure.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CUserLog_win.cpp)
  target_include_directories(qv_product PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${_qv_platform}/win)
  target_link_libraries(qv_product
    PUBLIC qv_product_core qv_weblog qv::easylogging qv::skin_archive qv::build_config
    PRIVATE qv::warnings version shell32 advapi32)
  add_library(qv::product ALIAS qv_product)
endif()
