// Lines of the session. Bytes beyond kMaxLine are counted out, not kept,
// so that an endless line costs no memory and is refused whole.
#include "node/line_reader.h"

namespace node {

void clearLine(Line& line) {
  line.length = 0;
  line.tooLong = false;
  line.hasNul = false;
  line.text[0] = 0;
}

void LineReader::received(size_t count) {
  filled_ = count > sizeof buffer_ ? sizeof buffer_ : count;
  next_ = 0;
}

bool LineReader::next(Line& line) {
  while (next_ < filled_) {
    unsigned char byte = buffer_[next_++];
    bool skip = afterCr_ && byte == '\n';
    afterCr_ = byte == '\r';
    if (skip) continue;
    if (byte == '\r' || byte == '\n') {
      line.text[line.length] = 0;
      return true;
    }
    if (byte == 0) line.hasNul = true;
    if (line.length < kMaxLine) {
      line.text[line.length++] = static_cast<char>(byte);
    } else {
      line.tooLong = true;
    }
  }
  line.text[line.length] = 0;
  return false;
}

}  // namespace node
