# The Win32 + GDI+ layer of the toolkit: windows, controls, drawing.
add_library(qv_toolkit STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Accessible.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Buttons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Combo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ComboPopup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Container.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Fonts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GdiHandles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostAccessibility.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostFocus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostMouse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostPainting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostTimers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Images.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LanguageTexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RichTextView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScrollBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinArchive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpokenText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Snapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemColours.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextControls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Tooltip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowBase.cpp)
target_include_directories(qv_toolkit PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(qv_toolkit
  PUBLIC qv::toolkit_core qv::skin_archive qv::easylogging gdiplus comctl32 shlwapi msimg32 ole32 oleaut32 oleacc usp10
  PRIVATE qv::warnings)
add_library(qv::toolkit ALIAS qv_toolkit)
