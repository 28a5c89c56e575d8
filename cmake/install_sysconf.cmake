# The install-time sysconfdir, shared by the two files that go there
# (install_config.cmake: config.run; install_settings.cmake: vantor.conf).
# In: vantor_prefix, CMAKE_INSTALL_PREFIX without its trailing slashes.

# sysconfdir where GNUInstallDirs puts it: /etc, not /usr/etc, for the
# prefixes / and /usr, and /etc/opt/NAME for /opt/NAME. Computed here, not
# at configure time, so that `cmake --install --prefix /usr` holds too.
function(vantor_full_sysconf_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(full "${dir}")
  elseif(vantor_prefix STREQUAL "" OR vantor_prefix STREQUAL "/usr")
    set(full "/${dir}")
  elseif(vantor_prefix MATCHES "^/opt/(.+)$")
    set(full "/${dir}/opt/${CMAKE_MATCH_1}")
  else()
    set(full "${vantor_prefix}/${dir}")
  endif()
  set(${out} "${full}" PARENT_SCOPE)
endfunction()
