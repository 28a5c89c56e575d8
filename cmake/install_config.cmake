# The install-time part of installing RUN, included by cmake_install.cmake
# (install(CODE) in install.cmake), where the prefix and DESTDIR are final:
# the relative link bin/RUN, the link config.run beside the real RUN to the
# configuration in sysconfdir, and that configuration where there is none.
#
# In: vantor_program, vantor_bin_dir, vantor_run_dir, vantor_sysconf_dir,
# vantor_programs_dir, vantor_config_source (folders as configured, relative
# ones below the prefix), CMAKE_INSTALL_PREFIX and $ENV{DESTDIR}.

string(REGEX REPLACE "/+$" "" vantor_prefix "${CMAKE_INSTALL_PREFIX}")

function(vantor_full_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${vantor_prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/install_sysconf.cmake")

# A symbolic link in link_dir to target: relative within one top-level
# folder, absolute from one to another (as Debian policy 10.5 asks), so that
# a tree staged with DESTDIR keeps its links inside /usr working.
function(vantor_install_link link_dir name target)
  string(REGEX MATCH "^/[^/]*" link_top "${link_dir}")
  string(REGEX MATCH "^/[^/]*" target_top "${target}")
  if(link_top STREQUAL target_top)
    file(RELATIVE_PATH text "${link_dir}" "${target}")
  else()
    set(text "${target}")
  endif()
  set(link "${link_dir}/${name}")
  message(STATUS "Installing: $ENV{DESTDIR}${link} -> ${text}")
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${link_dir}")
  file(CREATE_LINK "${text}" "$ENV{DESTDIR}${link}" SYMBOLIC)
  # The manifest names the installed paths without DESTDIR, as install() does.
  set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} "${link}" PARENT_SCOPE)
endfunction()

vantor_full_dir(vantor_full_bin "${vantor_bin_dir}")
vantor_full_dir(vantor_full_run "${vantor_run_dir}")
vantor_full_dir(vantor_full_programs "${vantor_programs_dir}")
vantor_full_sysconf_dir(vantor_full_config "${vantor_sysconf_dir}")
set(vantor_full_config "${vantor_full_config}/vantor")

vantor_install_link("${vantor_full_bin}" "${vantor_program}" "${vantor_full_run}/${vantor_program}")
vantor_install_link("${vantor_full_run}" "config.run" "${vantor_full_config}/config.run")

# The default configuration, naming the programs directory; a config.run
# that is there already (a file, or a link of the sysop's) is kept as it
# is. It is left out of the manifest, so that removing the files named
# there keeps the sysop's configuration too.
set(vantor_config "$ENV{DESTDIR}${vantor_full_config}/config.run")
if(EXISTS "${vantor_config}" OR IS_SYMLINK "${vantor_config}")
  message(STATUS "Keeping: ${vantor_config} (already there, not overwritten)")
else()
  # Written with CR LF, the line end that RUN and the MS-DOS RUN.EXE,
  # which ends lines at CR only, both read.
  file(READ "${vantor_config_source}" vantor_config_text)
  string(REPLACE "\r" "" vantor_config_text "${vantor_config_text}")
  string(REPLACE "/srv/vantor/programs" "${vantor_full_programs}"
         vantor_config_text "${vantor_config_text}")
  message(STATUS "Installing: ${vantor_config}")
  file(CONFIGURE OUTPUT "${vantor_config}" CONTENT "${vantor_config_text}"
       @ONLY NEWLINE_STYLE CRLF)
endif()

# A programs directory below the prefix is made; one elsewhere, such as the
# default under /srv, belongs to the site, which makes and fills it.
if(NOT IS_ABSOLUTE "${vantor_programs_dir}")
  message(STATUS "Installing: $ENV{DESTDIR}${vantor_full_programs}/")
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${vantor_full_programs}")
endif()
