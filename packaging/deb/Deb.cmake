# The Debian package, made by CPack's DEB generator from the same install
# rules as `cmake --install` (component "system"), plus the files only a
# package carries (component "deb"). dpkg-shlibdeps computes Depends from the
# binaries. `make deb` runs it through make-deb.sh, which validates a maker's
# update file first.

set(QDX_DEB_DOC share/doc/qdxvemo4-updater)
set(QDX_DEB_DIR ${CMAKE_CURRENT_BINARY_DIR}/deb)

configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${QDX_DEB_DIR}/copyright @ONLY)
install(FILES ${QDX_DEB_DIR}/copyright DESTINATION ${QDX_DEB_DOC} COMPONENT deb EXCLUDE_FROM_ALL)

# A package whose version has no Debian revision is native: its changelog is
# changelog.gz, compressed without a time stamp so that rebuilds are equal.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${QDX_DEB_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${QDX_DEB_DIR}/changelog.gz
  COMMAND gzip -9nkf ${QDX_DEB_DIR}/changelog
  DEPENDS ${QDX_DEB_DIR}/changelog VERBATIM)
add_custom_target(qdx_deb_changelog ALL DEPENDS ${QDX_DEB_DIR}/changelog.gz)
install(FILES ${QDX_DEB_DIR}/changelog.gz DESTINATION ${QDX_DEB_DOC} COMPONENT deb EXCLUDE_FROM_ALL)

# The maker's update file (validated by make-deb.sh) goes beside the program,
# the only folder the updater looks in, with its signature when it has one.
# Without one the package has none.
install(CODE "
  foreach(qdx_shipped \"\$ENV{QDX_UPDATE_FILE}\" \"\$ENV{QDX_UPDATE_SIGNATURE}\")
    if(NOT qdx_shipped STREQUAL \"\")
      file(INSTALL \"\${qdx_shipped}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${QDX_APP_DIR}\"
           PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()" COMPONENT deb EXCLUDE_FROM_ALL)

# The rule's installer, for its --group: the packaged rule serves the user
# at the desktop; a bench's SSH or service account needs a group's rule,
# which the script writes into a file of its own (it leaves the packaged
# rule alone).
install(PROGRAMS ${CMAKE_CURRENT_SOURCE_DIR}/install-udev-rule.sh DESTINATION ${QDX_APP_DIR}
        COMPONENT deb EXCLUDE_FROM_ALL)

# The udev rule is applied at installation and dropped at removal.
foreach(script postinst postrm)
  if(script STREQUAL postinst)
    set(QDX_MAINT_WHEN configure)
  else()
    set(QDX_MAINT_WHEN remove)
  endif()
  set(QDX_MAINT_SCRIPT ${script})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/maintscript.in ${QDX_DEB_DIR}/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_DEBIAN_PACKAGE_NAME qdxvemo4-updater)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QDX_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QDX_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${QDX_DEB_DIR}/postinst ${QDX_DEB_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts CPACK_PACKAGE_DESCRIPTION_SUMMARY before this, as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"A small window that validates the update file installed beside it, finds
the controller through udev and /dev/hidraw, shows the controller's
firmware version beside the file's and writes the new firmware.
A udev rule gives the user at the local seat access to the controller.
The package also holds qdxvemo4-update, the same update from a terminal
for scripts and service benches, with the result verified;
qdxvemo4-updfile, which checks update files; and qdxvemo4-sim, which
plays the controller on a faked kernel for trials.")

# Settings that differ from the bundle's, applied when cpack runs the DEB
# generator.
configure_file(${CMAKE_CURRENT_LIST_DIR}/CPackDeb.cmake.in ${QDX_DEB_DIR}/CPackDeb.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${QDX_DEB_DIR}/CPackDeb.cmake)
