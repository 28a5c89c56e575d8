# Makes the tarball of cmake/tarball.cmake (cmake -P, with BUILD_DIR, PREFIX,
# DATADIR and TARBALL): installs the build with stripped programs into a
# stage, adds the list of what it installs as DATADIR/vantor/installed-files.txt
# (the install manifest; config.run, the sysop's, is not on it), and packs
# the files and links only, owned by root: an archive without directories
# changes no folder that is there already when it is extracted, such as a
# root:staff 2775 /usr/local.
set(stage "${BUILD_DIR}/tarball-stage")
file(REMOVE_RECURSE "${stage}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage}
                        ${CMAKE_COMMAND} --install ${BUILD_DIR} --strip
                OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} --strip failed")
endif()

if(IS_ABSOLUTE "${DATADIR}")
  set(list_path "${DATADIR}/vantor/installed-files.txt")
else()
  set(list_path "${PREFIX}/${DATADIR}/vantor/installed-files.txt")
endif()
file(STRINGS "${BUILD_DIR}/install_manifest.txt" installed)
list(APPEND installed "${list_path}")
list(SORT installed)
list(JOIN installed "\n" text)
file(WRITE "${stage}${list_path}" "${text}\n")

file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE "${stage}" "${stage}/*")
list(SORT members)
list(TRANSFORM members PREPEND "./")
list(JOIN members "\n" text)
file(WRITE "${BUILD_DIR}/tarball-members.txt" "${text}\n")

# GNU tar for --owner and --no-recursion: the files belong to root on the
# target, whoever built them.
execute_process(COMMAND tar --create --gzip --file ${TARBALL} --directory ${stage}
                        --owner=0 --group=0 --numeric-owner --no-recursion
                        --files-from ${BUILD_DIR}/tarball-members.txt
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "tar failed (GNU tar is needed)")
endif()
list(LENGTH members count)
message(STATUS "${TARBALL}: ${count} files and links, no directories")
