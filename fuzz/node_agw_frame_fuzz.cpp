// vantor-node's reader of AGW headers on whatever reaches the AGW port: the
// input is cut into frames as the bridge cuts its stream, and every header
// read must keep its length within the bound, end both calls within their
// fields and be written back to the same fields.
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "node/agw_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  size_t at = 0;
  while (size - at >= node::kAgwHeader) {
    node::AgwFrame frame;
    node::AgwHeader state = node::readAgwHeader(data + at, frame);
    // The bridge trusts nothing after a length beyond the bound.
    if (state == node::AgwHeader::kTooLong) {
      FUZZ_CHECK(frame.length > node::kAgwMaxData, "a length within the bound refused");
      return 0;
    }
    FUZZ_CHECK(frame.length <= node::kAgwMaxData, "a length beyond the bound taken");
    if (state == node::AgwHeader::kGood) {
      FUZZ_CHECK(strlen(frame.from) < node::kAgwCall && strlen(frame.to) < node::kAgwCall,
                 "a call beyond its field");
      unsigned char written[node::kAgwHeader];
      node::writeAgwHeader(frame, written);
      node::AgwFrame again;
      FUZZ_CHECK(node::readAgwHeader(written, again) == node::AgwHeader::kGood, "written header refused");
      FUZZ_CHECK(again.port == frame.port && again.kind == frame.kind && again.pid == frame.pid &&
                     again.length == frame.length && strcmp(again.from, frame.from) == 0 &&
                     strcmp(again.to, frame.to) == 0,
                 "written header reads back otherwise");
      (void)node::isAgwKindKnown(frame.kind);
    }
    if (size - at - node::kAgwHeader < frame.length) return 0;  // the data still to come
    at += node::kAgwHeader + frame.length;
  }
  return 0;
}
