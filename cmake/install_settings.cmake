# The install-time part of installing vantor-node's settings file,
# included by cmake_install.cmake (install(CODE) in node/install.cmake): the
# shipped vantor.conf in sysconfdir/vantor where there is none yet. As
# config.run, one that is there is kept, and it is left out of the
# manifest, so that removing the files named there keeps the sysop's
# settings.
#
# In: vantor_sysconf_dir (as configured), vantor_settings_source,
# vantor_settings_compiled (the path compiled into vantor-node),
# CMAKE_INSTALL_PREFIX and $ENV{DESTDIR}.

string(REGEX REPLACE "/+$" "" vantor_prefix "${CMAKE_INSTALL_PREFIX}")
include("${CMAKE_CURRENT_LIST_DIR}/install_sysconf.cmake")

vantor_full_sysconf_dir(vantor_settings_dir "${vantor_sysconf_dir}")
set(vantor_settings_path "${vantor_settings_dir}/vantor/vantor.conf")
set(vantor_settings "$ENV{DESTDIR}${vantor_settings_path}")
if(EXISTS "${vantor_settings}" OR IS_SYMLINK "${vantor_settings}")
  message(STATUS "Keeping: ${vantor_settings} (already there, not overwritten)")
else()
  message(STATUS "Installing: ${vantor_settings}")
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${vantor_settings_dir}/vantor")
  file(COPY_FILE "${vantor_settings_source}" "${vantor_settings}")
  file(CHMOD "${vantor_settings}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
# vantor-node reads the path it was built with; an install under another
# prefix than the configured one puts the file where it does not look.
if(NOT vantor_settings_path STREQUAL vantor_settings_compiled)
  message(WARNING "vantor-node reads ${vantor_settings_compiled}, not ${vantor_settings_path}: "
                  "configure with this prefix (-DCMAKE_INSTALL_PREFIX) to have it read this one")
endif()
