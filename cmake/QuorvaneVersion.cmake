# The version, set once in project(), reaches the code as QuorvaneVersion.h
# (qv::kVersion). Only the files that include it rebuild when it changes.
configure_file(${CMAKE_CURRENT_LIST_DIR}/QuorvaneVersion.h.in ${CMAKE_BINARY_DIR}/generated/QuorvaneVersion.h @ONLY)
add_library(quorvane_version INTERFACE)
target_include_directories(quorvane_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
