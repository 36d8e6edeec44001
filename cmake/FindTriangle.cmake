# Triangle (Debian's libtriangle-dev): header triangle.h, built as a library with REAL = double.
find_path(Triangle_INCLUDE_DIR triangle.h)
# Prefer the static archive: the shared one interposes on global names such as "epsilon".
find_library(Triangle_LIBRARY NAMES libtriangle.a triangle)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Triangle REQUIRED_VARS Triangle_LIBRARY Triangle_INCLUDE_DIR)
if(Triangle_FOUND AND NOT TARGET Triangle::Triangle)
  add_library(Triangle::Triangle UNKNOWN IMPORTED)
  set_target_properties(Triangle::Triangle PROPERTIES
    IMPORTED_LOCATION "${Triangle_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Triangle_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES m)
endif()
mark_as_advanced(Triangle_INCLUDE_DIR Triangle_LIBRARY)
