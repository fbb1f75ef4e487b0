# Delay-loaded imports for MinGW. The loader maps a plain import before the first line of our
# code runs, searching the executable's own folder first; a delay-loaded one is mapped on first
# use, after the start-up has limited the DLL search to the system folder.
#
# krovlin_delay_load(target dll...) makes, at configure time, a delay-load import library for
# each DLL (from the exports of the toolchain's ordinary import library) under the name of the
# ordinary one, in a folder the target searches first. Every "-l<name>" of the target and of
# the libraries it links then resolves to the delay-load form.
function(krovlin_delay_load target)
  set(_dir "${CMAKE_BINARY_DIR}/delayload")
  file(REMOVE_RECURSE "${_dir}")
  file(MAKE_DIRECTORY "${_dir}")
  set(_prefix "${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32")
  find_program(_nm NAMES ${_prefix}-nm REQUIRED)
  find_program(_dlltool NAMES ${_prefix}-dlltool REQUIRED)
  find_program(_ar NAMES ${_prefix}-ar REQUIRED)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_imp "__imp__")
    set(_machine i386)
    set(_kill_at --kill-at)
  else()
    set(_imp "__imp_")
    set(_machine i386:x86-64)
    set(_kill_at "")
  endif()
  foreach(dll IN LISTS ARGN)
    string(TOLOWER "${dll}" _name)
    find_file(_lib_${_name} NAMES lib${_name}.a PATHS /usr/${_prefix}/lib NO_DEFAULT_PATH NO_CACHE REQUIRED)
    set(_def "${_dir}/${_name}.def")
    set(_out "${_dir}/lib${_name}.a")
    execute_process(COMMAND ${_nm} "${_lib_${_name}}" OUTPUT_VARIABLE _symbols COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL " I ${_imp}[^\n]+" _imports "${_symbols}")
    set(_text "LIBRARY ${_name}.dll\nEXPORTS\n")
    foreach(line IN LISTS _imports)
      string(REPLACE " I ${_imp}" "" _export "${line}")
      string(APPEND _text "${_export}\n")
    endforeach()
    file(WRITE "${_def}" "${_text}")
    execute_process(COMMAND ${_dlltool} -m ${_machine} ${_kill_at} --input-def "${_def}" --dllname "${_name}.dll"
                            --output-delaylib "${_out}"
                    WORKING_DIRECTORY "${_dir}" COMMAND_ERROR_IS_FATAL ANY)
    # Some import libraries also carry ordinary objects of the toolchain's own (gdiplus: its
    # GUID constants and the cached generic string formats). They are copied over, so the
    # delay-load form defines everything the ordinary one does.
    execute_process(COMMAND ${_ar} t "${_lib_${_name}}" OUTPUT_VARIABLE _members COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "lib(32|64)_lib${_name}_a-[^\n]+\\.o" _static "${_members}")
    if(_static)
      set(_work "${_dir}/${_name}-static")
      file(MAKE_DIRECTORY "${_work}")
      execute_process(COMMAND ${_ar} x "${_lib_${_name}}" ${_static} WORKING_DIRECTORY "${_work}" COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND ${_ar} rs "${_out}" ${_static} WORKING_DIRECTORY "${_work}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
  target_link_directories(${target} BEFORE PRIVATE "${_dir}")
  # The archives are found by name, so the linker's inputs list does not name them: a new
  # list of DLLs must still relink.
  foreach(dll IN LISTS ARGN)
    string(TOLOWER "${dll}" _name)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${_dir}/lib${_name}.a")
  endforeach()
endfunction()
