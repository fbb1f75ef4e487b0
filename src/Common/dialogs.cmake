# The message box, the launch splash and the carousel. Their rules (texts and effects per
# message kind, the launch folder, the carousel's slides) are portable and tested natively.
add_library(qv_dialogs_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DialogRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CarouselState.cpp)
target_include_directories(qv_dialogs_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(qv_dialogs_core PRIVATE qv::warnings)
add_library(qv::dialogs_core ALIAS qv_dialogs_core)

if(WIN32)
  add_library(qv_dialogs STATIC
    ${CMAKE_CURRENT_LIST_DIR}/MessageBoxWnd.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CAlientWnd.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ImageCarousel.cpp)
  target_include_directories(qv_dialogs PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  target_link_libraries(qv_dialogs PUBLIC qv_dialogs_core qv::toolkit qv_analytics PRIVATE qv::warnings)
  add_library(qv::dialogs ALIAS qv_dialogs)
endif()
