// vantor-node check: the station's own check, as sshd -t is sshd's. It
// reads what vantor-node and RUN would read, prints every setting with
// where it came from, and one line for each problem that keeps a call
// from being served, naming the file and the line. 0 when all is well,
// 78 (sysexits' EX_CONFIG) otherwise.
#ifndef NODE_CHECK_H
#define NODE_CHECK_H

#include "node/ports.h"
#include "node/settings.h"
#include "node/settings_file.h"
#include "node/survey.h"
#include "node/words.h"

namespace node {

// The paths of this install that the check needs beyond the settings
// file: the node examples (whose lines it prints where a hook is missing)
// and FBB's PG folder. The environment may move them for a trial:
// VANTOR_CHECK_EXAMPLES for the examples, VANTOR_CHECK_ROOT in front of
// every path of a node program (/etc/ax25/uronode.conf, ...).
struct CheckPlaces {
  Survey& survey;
  const char* examples;
  const char* fbbFolder;
};

// given and origins: what the options and the environment gave.
int runCheck(Ports& ports, const CheckPlaces& places, const Programs& programs,
             const char* settingsPath, const Settings& given, const SettingOrigins& origins);

}  // namespace node

#endif
