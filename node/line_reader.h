// The session's line reader: lines ended by CR, LF or CR LF, at most
// kMaxLine bytes kept of each, from bytes that arrive in any pieces.
#ifndef NODE_LINE_READER_H
#define NODE_LINE_READER_H

#include <stddef.h>

namespace node {

const size_t kMaxLine = 255;  // a command line, without its line end

struct Line {
  char text[kMaxLine + 1];  // NUL-terminated; a NUL byte of the line shows in hasNul
  size_t length = 0;
  bool tooLong = false;     // bytes beyond kMaxLine were dropped
  bool hasNul = false;
};

class LineReader {
 public:
  // Where the next bytes that arrive go, and how many fit.
  unsigned char* space() { return buffer_; }
  size_t spaceSize() const { return sizeof buffer_; }
  // Takes `count` bytes put into space(); only when the last ones are used up.
  void received(size_t count);
  // Adds what has arrived to `line`; true when it ended a line, which then
  // stands whole in `line`. A line may be built over several calls, with
  // bytes received between them; clear `line` before the first.
  bool next(Line& line);

 private:
  unsigned char buffer_[512];
  size_t filled_ = 0;
  size_t next_ = 0;
  bool afterCr_ = false;  // the LF of a CR LF is no second line end
};

void clearLine(Line& line);

}  // namespace node

#endif
