# Builds one SQLite database from SQL sources: written to a temporary file, then renamed,
# so an interrupted build never leaves a half-filled database behind.
set(_tmp "${OUT}.tmp")
get_filename_component(_dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${_dir}")
file(REMOVE "${_tmp}")
foreach(_src IN LISTS SOURCES)
  execute_process(COMMAND "${SQLITE3}" -bail "${_tmp}" ".read '${_src}'"
                  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    file(REMOVE "${_tmp}")
    message(FATAL_ERROR "SQL source ${_src} failed: ${_err}")
  endif()
endforeach()
file(RENAME "${_tmp}" "${OUT}")
