// vantor-node: lets the node software that sysops run start Dipol, Kreis
// and RUN as a remote command. It supplies the three trailer words the
// programs expect behind the user's words and speaks each node's way of
// handing over a call:
//
//   call     URONode ExtCmd and ax25d: the caller's call sign and the
//            user's words as arguments, the connection as standard output
//            (call_form.cpp);
//   session  LinBPQ applications through inetd or a systemd socket unit:
//            the call sign as the first line on standard input, then one
//            command per line, answered on the same socket (session.cpp);
//   FBB PG   started under a program's name from FBB's PG folder: call
//            sign, level, flags, record number, then the user's words
//            (fbb_form.cpp);
//   agw      direwolf alone: hands over to the bridge vantor-agw, a client
//            of its AGW port that starts one session for each connection
//            to the station's call (agw_start.cpp, agw/).
//
// It starts only the three programs, from its own folder, never through a
// shell, with only descriptors 0 to 2 (start.cpp, system_ports.cpp). It
// runs once per call, so it is kept to the C library and fixed-size
// buffers: no more start-up work than the program it starts.
#include "node/adapter.h"
#include "node/agw_start.h"
#include "node/system_ports.h"
#include "node/system_survey.h"
#include "project_programs.h"
#include "vantor_version.h"

int main(int argc, char** argv) {
  // The programs on offer: the generated list of the program records.
  const node::Programs programs = {kProjectPrograms,
                                   static_cast<int>(sizeof kProjectPrograms / sizeof kProjectPrograms[0])};
  node::Settings settings;
  node::SystemPorts ports(settings);
  // The settings file of this install (sysconfdir/vantor/vantor.conf),
  // compiled in from the install's configuration.
  // The check reads the node examples and FBB's PG folder of this install.
  node::SystemSurvey survey;
  const node::CheckPlaces check = {survey, VANTOR_EXAMPLES_DIR, VANTOR_FBB_PG_DIR};
  return node::runAdapter(argc, argv, programs, VANTOR_VERSION_LINE("vantor-node"),
                          VANTOR_SETTINGS_FILE, settings, ports, &check, node::startAgwBridge);
}
