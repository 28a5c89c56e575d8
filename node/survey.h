// What `vantor-node check` looks at on the machine beyond the ports: what
// a path is, the names in a folder and the real path behind links.
// SystemSurvey (system_survey.h) is the real one; the tests give one of
// their own.
#ifndef NODE_SURVEY_H
#define NODE_SURVEY_H

#include <stddef.h>

namespace node {

enum class PathKind {
  kMissing,       // nothing there
  kDanglingLink,  // a symbolic link that leads nowhere
  kFolder,
  kFile,   // a regular file
  kOther,  // a device, a FIFO, a socket
};

struct PathFacts {
  PathKind kind = PathKind::kMissing;
  bool readable = false;  // for the running user
  bool runnable = false;  // executable (a file) or searchable (a folder)
};

// Called for each name of a folder but "." and "..".
class FolderVisitor {
 public:
  virtual void visit(const char* name) = 0;

 protected:
  ~FolderVisitor() = default;
};

class Survey {
 public:
  // Follows symbolic links; a link that leads nowhere is kDanglingLink.
  virtual PathFacts examine(const char* path) = 0;
  // False when the folder cannot be read.
  virtual bool listFolder(const char* path, FolderVisitor& visitor) = 0;
  // The path with every link resolved, or false when there is none.
  virtual bool realPath(const char* path, char* out, size_t capacity) = 0;

 protected:
  ~Survey() = default;
};

}  // namespace node

#endif
