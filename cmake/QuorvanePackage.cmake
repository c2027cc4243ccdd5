# The Debian package, made by CPack from the install rules:
#   cpack -G DEB --config build/CPackConfig.cmake   ->  quorvane_<version>_amd64.deb
# It installs to /usr; its dependencies are computed from the programs by
# dpkg-shlibdeps, so nothing here names a library version.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvane developers")
set(CPACK_PACKAGE_CONTACT "Quorvane developers <support@quorvane.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories the install creates get the usual 0755, whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.quorvane.example/")
# The window's text is Arial, which Liberation Sans stands in for.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "parallel")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "collect the telephone numbers of many vCard files into one list
Quorvane reads piles of vCard (.vcf) files and gathers every telephone number
they hold into one list, which can be de-duplicated, saved as aligned text or
comma-delimited, or copied to the clipboard.
.
The package holds the window program, quorvane, which a file manager can open
vCard files with, and its command-line companion, quorvane-cli, for batch work
over many files and folders.")

# The strip also removes the compiler's .comment section (its name and
# version), as Debian's own packages do. This runs after every other install
# rule (they run in the order they were declared).
install(CODE "set(quorvane_strip \"${CMAKE_STRIP}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program quorvane quorvane-cli)
      set(file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/${program}")
      if(EXISTS "${file}")
        execute_process(COMMAND "${quorvane_strip}" --remove-section=.comment "${file}" COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()
]])

# Two packages of one commit are byte for byte the same: every time stamp in
# the package is the last commit's (SOURCE_DATE_EPOCH, which CPack honours),
# read when the package is made; a SOURCE_DATE_EPOCH already set wins.
find_package(Git QUIET)
configure_file(${CMAKE_CURRENT_LIST_DIR}/QuorvanePackageTime.cmake.in ${CMAKE_BINARY_DIR}/QuorvanePackageTime.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/QuorvanePackageTime.cmake)

include(CPack)
