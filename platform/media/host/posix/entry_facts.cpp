// SPDX-License-Identifier: MIT
// An entry is looked at in one stat that does not follow a link: a link is
// left to the search (which follows it only below the root), anything but a
// regular file or a directory is passed over, and the rest get their
// attributes (host_attributes.h) and their DOS dates and sizes.
#include "platform/media/host/posix/entry_facts.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/base/host_errors.h"
#include "platform/media/host/posix/host_attributes.h"
#include "platform/media/host/posix/host_status.h"

namespace {

std::string JoinHost(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

std::string_view SearchNameAt(const SearchNames& names, std::uint32_t i) {
  return NameAt(*names.table, names.indices[i]);
}

EntryFacts WithAttributes(const std::string& hostPath, EntryFacts facts) {
  if (!S_ISREG(facts.st.st_mode) && !S_ISDIR(facts.st.st_mode)) {
    facts.rc = ERROR_FILE_NOT_FOUND;
    return facts;
  }
  facts.rc = AttributesOf(hostPath, facts.st, &facts.attributes);
  if (facts.rc == NO_ERROR) FillFileStatus(facts.st, facts.st.st_mtim.tv_sec, &facts.status);
  return facts;
}

EntryFacts LookAtEntry(int dirFd, const std::string& hostDir, std::string_view name) {
  EntryFacts f;
  const std::string n(name);
  if (fstatat(dirFd, n.c_str(), &f.st, AT_SYMLINK_NOFOLLOW) != 0) {
    f.rc = errno == ENOENT ? ERROR_FILE_NOT_FOUND : HostErrorToReturnCode(errno);
    return f;
  }
  if (S_ISLNK(f.st.st_mode)) {
    f.link = true;
    return f;
  }
  return WithAttributes(JoinHost(hostDir, n), f);
}
