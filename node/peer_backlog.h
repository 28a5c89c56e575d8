// Whether the node at the other end of a session's connection is still
// busy with sessions that ended: the other connections of the same
// listener to the same peer that this side has closed and the peer has
// not. LinBPQ reads nothing from any application while it returns its
// users to the node, and a session that closes meanwhile loses its last
// lines; the end of a session lingers until the node has closed the
// connections that were pending a moment after its last line went out.
#ifndef NODE_PEER_BACKLOG_H
#define NODE_PEER_BACKLOG_H

#include <stdint.h>

namespace node {

// The other connections of a listener to the same peer that this side
// closed and the peer has yet to close, each known by the peer's port.
struct PeerBacklog {
  static const int kMost = 32;
  uint16_t ports[kMost];
  int count = 0;          // as many as were found, also beyond kMost
  bool known = false;     // false: not a TCP socket, or no /proc/net
};

// The backlog of `descriptor`'s peer now.
PeerBacklog peerBacklog(int descriptor);

// Keeps in `earlier` only the connections that `now` still holds, so that
// a wait for the ends that were pending at one moment is not held up by
// sessions that ended later. When `earlier` held more than it could name,
// it keeps waiting while `now` holds any.
void keepPending(PeerBacklog& earlier, const PeerBacklog& now);

}  // namespace node

#endif
