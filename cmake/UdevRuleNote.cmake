# Run by `cmake --install` after the updater's files are in place: tells
# whether udev reads the rule where it has just been installed and, when it
# does not, how to install it where it does. Needs QDX_APP_DIR (the updater's
# folder under the prefix). The final location counts, not DESTDIR.
#
# systemd's udev (247 and later: every desktop this program supports) reads
# rules from /etc, /run, /usr/local/lib and /usr/lib; /lib is /usr/lib where
# /usr is merged.
cmake_path(SET qdx_rules_dir NORMALIZE "${CMAKE_INSTALL_PREFIX}/lib/udev/rules.d")
set(qdx_udev_dirs /usr/local/lib/udev/rules.d /usr/lib/udev/rules.d /lib/udev/rules.d)
list(FIND qdx_udev_dirs "${qdx_rules_dir}" qdx_read)  # (no IN_LIST: install scripts run without policies)
if(qdx_read GREATER -1)
  message(NOTICE "
udev reads the controller's rule from ${qdx_rules_dir}. A controller that is
plugged in already gets it when plugged in again, or after
  sudo udevadm control --reload-rules && sudo udevadm trigger")
else()
  cmake_path(SET qdx_script NORMALIZE "${CMAKE_INSTALL_PREFIX}/${QDX_APP_DIR}/install-udev-rule.sh")
  message(NOTICE "
udev does not read ${qdx_rules_dir}, so the rule installed there
gives the desktop user no access to the controller. To install the rule
where udev reads it (/etc/udev/rules.d), run once:
  sudo \"${qdx_script}\"")
endif()
