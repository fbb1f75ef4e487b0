# The download engine and its orchestration: portable sources plus one platform seam per
# operating system (platform/win or platform/posix).
get_filename_component(_qv_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(_platform ${_qv_root}/platform)

add_library(qv_engine STATIC
  ${CMAKE_CURRENT_LIST_DIR}/EngineEvents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FuntionImpl_Url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpHeaders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CLibcurlTool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTaskManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CThreadManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDownloadThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDownloadTaskManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDownloader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChunkedHash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownLoadImpl.cpp
  ${_platform}/File.cpp
  ${_platform}/Utf8.cpp)

if(WIN32)
  target_sources(qv_engine PRIVATE
    ${_platform}/win/ThreadWin.cpp
    ${_platform}/win/TicksWin.cpp
    ${_platform}/win/ConnectionWin.cpp
    ${_platform}/win/Md5Win.cpp
    ${_platform}/win/FileWin.cpp)
  target_link_libraries(qv_engine PUBLIC wininet advapi32)
else()
  target_sources(qv_engine PRIVATE
    ${_platform}/posix/ThreadPosix.cpp
    ${_platform}/posix/TicksPosix.cpp
    ${_platform}/posix/ConnectionPosix.cpp
    ${_platform}/posix/Md5Posix.cpp
    ${_platform}/posix/FilePosix.cpp)
  target_link_libraries(qv_engine PUBLIC qv::crypto)
endif()

target_include_directories(qv_engine PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${_qv_root})
target_link_libraries(qv_engine PUBLIC qv::curl qv::tinyxml2 qv::easylogging qv::named_lock Threads::Threads
                      PRIVATE qv::warnings)
add_library(qv::engine ALIAS qv_engine)
