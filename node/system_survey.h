// The real survey of `vantor-node check`: lstat, stat, access, the folder
// and realpath of the C library.
#ifndef NODE_SYSTEM_SURVEY_H
#define NODE_SYSTEM_SURVEY_H

#include "node/survey.h"

namespace node {

class SystemSurvey : public Survey {
 public:
  PathFacts examine(const char* path) override;
  bool listFolder(const char* path, FolderVisitor& visitor) override;
  bool realPath(const char* path, char* out, size_t capacity) override;
};

}  // namespace node

#endif
