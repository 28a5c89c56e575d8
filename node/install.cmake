# Install rules of vantor-node: the adapter beside the programs in bin/, its
# two manual pages and the example configurations of the node programs in
# the documentation folder, each with this install's real paths filled in
# at install time, where the prefix is final.
#
#   <prefix>/bin/vantor-node
#   <sysconfdir>/vantor/vantor.conf  written only where there is none yet
#                               (/etc/vantor for /usr, /usr/local/etc/vantor)
#   <prefix>/share/man/man1/vantor-node.1, man7/vantor-node.7,
#                               man5/vantor.conf.5 (the settings file)
#   <prefix>/share/doc/vantor/  uronode.conf ax25d.conf bpq32.cfg inetd.conf
#                               vantor-node.socket vantor-node@.service fbb-pg.txt
#
# FBB's PG folder, which the FBB example and vantor-node(7) name, is Debian's
# for the target: /usr/lib/<multiarch>/fbb/pg (VANTOR_MULTIARCH).
include(GNUInstallDirs)

set(VANTOR_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/vantor"
    CACHE STRING "Folder of the node examples")
set(VANTOR_FBB_PG_DIR "/usr/lib/${VANTOR_MULTIARCH}/fbb/pg"
    CACHE STRING "FBB's PG folder on the target, as the node examples name it")

install(TARGETS vantor-node RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The place-holders are spelt @NAME@ in the files; the code below is
# configured with @ONLY, so it names them through vantor_at.
set(vantor_node_code [==[
  set(vantor_at "@")
  set(vantor_places BIN_DIR "@CMAKE_INSTALL_BINDIR@" DOC_DIR "@VANTOR_DOC_DIR@"
                    MAN_DIR "@CMAKE_INSTALL_MANDIR@")
  while(vantor_places)
    list(POP_FRONT vantor_places vantor_name vantor_dir)
    if(NOT IS_ABSOLUTE "${vantor_dir}")
      set(vantor_dir "${CMAKE_INSTALL_PREFIX}/${vantor_dir}")
    endif()
    set(vantor_${vantor_name} "${vantor_dir}")
  endwhile()

  function(vantor_fill_in source target)
    file(READ "${source}" text)
    foreach(name BIN_DIR DOC_DIR)
      string(REPLACE "${vantor_at}VANTOR_${name}${vantor_at}" "${vantor_${name}}" text "${text}")
    endforeach()
    string(REPLACE "${vantor_at}VANTOR_NODE${vantor_at}" "${vantor_BIN_DIR}/vantor-node"
           text "${text}")
    string(REPLACE "${vantor_at}VANTOR_FBB_PG_DIR${vantor_at}" "@VANTOR_FBB_PG_DIR@"
           text "${text}")
    string(REPLACE "${vantor_at}VANTOR_SETTINGS_FILE${vantor_at}" "@VANTOR_SETTINGS_FILE@"
           text "${text}")
    if(text MATCHES "${vantor_at}VANTOR_")
      message(FATAL_ERROR "${source}: a place-holder is left")
    endif()
    set(output "$ENV{DESTDIR}${target}")
    message(STATUS "Installing: ${output}")
    file(WRITE "${output}" "${text}")
    # The manifest names the installed paths without DESTDIR, as install() does.
    set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} "${target}" PARENT_SCOPE)
  endfunction()

  foreach(example uronode.conf ax25d.conf bpq32.cfg inetd.conf vantor-node.socket
                  vantor-node@.service vantor-node-agw.service fbb-pg.txt)
    vantor_fill_in("@CMAKE_CURRENT_SOURCE_DIR@/examples/${example}"
                   "${vantor_DOC_DIR}/${example}")
  endforeach()
  foreach(section 1 7)
    vantor_fill_in("@CMAKE_SOURCE_DIR@/man/vantor-node.${section}.in"
                   "${vantor_MAN_DIR}/man${section}/vantor-node.${section}")
  endforeach()
  vantor_fill_in("@CMAKE_SOURCE_DIR@/man/vantor.conf.5.in" "${vantor_MAN_DIR}/man5/vantor.conf.5")
]==])
string(CONFIGURE "${vantor_node_code}" vantor_node_code @ONLY)
install(CODE "${vantor_node_code}")

# The settings file, at install time where the prefix is final, as RUN's
# config.run (cmake/install_settings.cmake).
install(CODE "
  set(vantor_sysconf_dir \"${CMAKE_INSTALL_SYSCONFDIR}\")
  set(vantor_settings_source \"${CMAKE_SOURCE_DIR}/examples/vantor.conf\")
  set(vantor_settings_compiled \"${VANTOR_SETTINGS_FILE}\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/install_settings.cmake\")")
