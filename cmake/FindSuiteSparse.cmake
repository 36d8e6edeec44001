# SuiteSparse 5 as Debian packages it: headers under suitesparse/, no CMake config and no .pc files.
# Components: UMFPACK, CHOLMOD. Targets SuiteSparse::UMFPACK and SuiteSparse::CHOLMOD.
include(FindPackageHandleStandardArgs)
set(SuiteSparse_INCLUDE_DIR)
foreach(_c IN LISTS SuiteSparse_FIND_COMPONENTS)
  string(TOLOWER ${_c} _lc)
  find_path(SuiteSparse_${_c}_INCLUDE_DIR ${_lc}.h PATH_SUFFIXES suitesparse)
  find_library(SuiteSparse_${_c}_LIBRARY NAMES ${_lc})
  mark_as_advanced(SuiteSparse_${_c}_INCLUDE_DIR SuiteSparse_${_c}_LIBRARY)
  if(SuiteSparse_${_c}_INCLUDE_DIR AND SuiteSparse_${_c}_LIBRARY)
    set(SuiteSparse_${_c}_FOUND TRUE)
    set(SuiteSparse_INCLUDE_DIR "${SuiteSparse_${_c}_INCLUDE_DIR}")
    if(NOT TARGET SuiteSparse::${_c})
      add_library(SuiteSparse::${_c} UNKNOWN IMPORTED)
      set_target_properties(SuiteSparse::${_c} PROPERTIES
        IMPORTED_LOCATION "${SuiteSparse_${_c}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${SuiteSparse_${_c}_INCLUDE_DIR}")
    endif()
  endif()
endforeach()
find_package_handle_standard_args(SuiteSparse HANDLE_COMPONENTS
  REQUIRED_VARS SuiteSparse_INCLUDE_DIR)
