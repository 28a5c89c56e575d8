// The real ports of vantor-node: the link is standard input and output
// (one socket under inetd and systemd, the node's connection in the call
// form, a file under FBB), the programs lie beside vantor-node, the log
// is syslog(3) with facility daemon.
#ifndef NODE_SYSTEM_PORTS_H
#define NODE_SYSTEM_PORTS_H

#include <signal.h>
#include <sys/stat.h>

#include "hosted/queue_watch.h"
#include "node/ports.h"
#include "node/settings.h"

namespace node {

class SystemPorts : public Ports {
 public:
  explicit SystemPorts(const Settings& settings) : settings_(settings) {}

  Sent writeLine(const char* text, size_t length) override;
  Sent writeText(const char* text, size_t length) override;
  Reception read(unsigned char* buffer, size_t capacity, int64_t deadline) override;
  int64_t now() override;
  Found locate(const char* name, char* path, size_t capacity) override;
  RunEnd run(const RunOrder& order) override;
  void log(bool notice, const char* line) override;
  const char* environment(const char* name) override;
  FileRead readFile(const char* path, char* buffer, size_t capacity) override;
  void finish(Ending ending) override;

 private:
  Sent writeAll(const char* bytes, size_t length);
  void ignoreBrokenPipe();
  void discardInput(int64_t milliseconds);
  // Watches the link's send queue from the adapter's first write or run
  // on, where the link has one (a socket, a terminal).
  void watchLink();
  RunEnd replace(const RunOrder& order);

  const Settings& settings_;
  bool inputEnded_ = false;   // the caller's side has closed (or reset) the link
  int logSocket_ = -1;
  bool pipeIgnored_ = false;
  struct sigaction pipeBefore_;
  // The link's send queue: its stall ends a running program, the
  // adapter's write, its wait for a line and its end's wait, all by the
  // one clock of how long the queue has stood still.
  hosted::QueueWatch linkWatch_;
};

}  // namespace node

#endif
