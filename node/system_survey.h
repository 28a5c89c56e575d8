// The real survey of `vantor-node check`: stat, lstat, access, the
// folder's entries and the kernel's name of an opened file.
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
