# Install rules: `cmake --install <build> [--prefix <dir>]`, also staged
# with DESTDIR. Included from the top-level CMakeLists.txt after the
# program records, over which it loops. For the prefix /usr (prefix /usr/local in
# brackets):
#
#   /usr/bin/Dipol, Kreis, vantor-host
#   /usr/bin/RUN                  -> ../lib/vantor/RUN (relative)
#   /usr/lib/vantor/RUN           the real program file
#   /usr/lib/vantor/config.run    -> /etc/vantor/config.run
#                                 (-> ../../etc/vantor/config.run)
#   /etc/vantor/config.run        written only where there is none yet
#                                 (/usr/local/etc/vantor/config.run)
#   /usr/share/man/man1/*.1
#   /usr/share/man/man5/config.run.5   the configuration of the program that
#                                 reads one (RUN)
#   /usr/share/vantor/dos/*.EXE   when the MS-DOS programs were built
#   (vantor-node, its pages and the node examples: node/install.cmake)
#
# The tests of the install, install_tree and install_pages, are in
# tests/install/CMakeLists.txt.
#
# RUN reads config.run beside its real program file, so that file lives in
# a folder of its own with a link to the configuration in sysconfdir. The
# programs directory that config.run names, /srv/vantor/programs by default
# (VANTOR_PROGRAMS_DIR), is the site's: the install does not create it.
# vantor-host starts the programs of its own folder, so it sits in bin
# beside Dipol, Kreis and the RUN link.
include(GNUInstallDirs)

set(VANTOR_RUN_REAL_DIR "lib/vantor"
    CACHE STRING "Folder of the installed RUN and the link to its config.run")
set(VANTOR_PROGRAMS_DIR "/srv/vantor/programs"
    CACHE STRING "The programs directory the installed config.run names (relative: below the prefix)")

set(vantor_man_dir "${CMAKE_INSTALL_MANDIR}/man1")
get_property(vantor_programs GLOBAL PROPERTY VANTOR_PROGRAMS)

# Each program's manual page is man/NAME.1. A program that reads its
# configuration beside its real program file (READS_CONFIG) gets a folder of
# its own; the others go straight into bin.
set(vantor_config_program "")
foreach(program IN LISTS vantor_programs)
  install(FILES "${CMAKE_SOURCE_DIR}/man/${program}.1" DESTINATION "${vantor_man_dir}")
  vantor_program_property(${program} READS_CONFIG reads_config)
  if(NOT reads_config)
    install(TARGETS ${program} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    continue()
  endif()
  if(vantor_config_program)
    message(FATAL_ERROR "install: ${vantor_config_program} and ${program} would share one config.run")
  endif()
  set(vantor_config_program ${program})
  install(TARGETS ${program} RUNTIME DESTINATION "${VANTOR_RUN_REAL_DIR}")
  install(FILES "${CMAKE_SOURCE_DIR}/man/config.run.5" DESTINATION "${CMAKE_INSTALL_MANDIR}/man5")

  # At install time, where the prefix is final, the links and the default
  # configuration (install_config.cmake).
  install(CODE "
    set(vantor_program \"${program}\")
    set(vantor_bin_dir \"${CMAKE_INSTALL_BINDIR}\")
    set(vantor_run_dir \"${VANTOR_RUN_REAL_DIR}\")
    set(vantor_sysconf_dir \"${CMAKE_INSTALL_SYSCONFDIR}\")
    set(vantor_programs_dir \"${VANTOR_PROGRAMS_DIR}\")
    set(vantor_config_source \"${CMAKE_SOURCE_DIR}/examples/config.run\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/install_config.cmake\")")
endforeach()

install(TARGETS vantor-host RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${CMAKE_SOURCE_DIR}/man/vantor-host.1" DESTINATION "${vantor_man_dir}")

# The MS-DOS programs, for a sysop who runs the original host: only what the
# MS-DOS build has left in the build tree, where that build is on.
if(TARGET msdos)
  foreach(program IN LISTS vantor_programs)
    vantor_program_property(${program} DOS_NAME dos_name)
    install(FILES "${CMAKE_BINARY_DIR}/dos/${dos_name}.EXE"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/vantor/dos" OPTIONAL)
  endforeach()
endif()
