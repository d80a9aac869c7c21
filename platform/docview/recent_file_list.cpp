/*
 * Keeps the newest path in front by taking out an older mention before putting it there, and
 * stores the entries one by one in the profile, numbered from File1.
 */
#include "platform/docview/recent_file_list.h"

#include "platform/profile.h"

namespace {
const QString kSection = QStringLiteral("Recent File List");
QString EntryName(int index) { return QStringLiteral("File%1").arg(index + 1); }
}  // namespace

void RecentFileList::Add(const QString& path) {
  if (path.isEmpty()) return;
  for (qsizetype i = 0; i < files_.size(); ++i) {
    if (files_[i].compare(path, Qt::CaseInsensitive) == 0) {
      files_.removeAt(i);
      break;
    }
  }
  files_.prepend(path);
  while (files_.size() > size_) files_.removeLast();
}

void RecentFileList::Remove(int index) {
  if (index >= 0 && index < files_.size()) files_.removeAt(index);
}

void RecentFileList::ReadList() {
  files_.clear();
  for (int i = 0; i < size_; ++i) {
    const QString path = ProfileGetString(kSection, EntryName(i), QString());
    if (!path.isEmpty()) files_.append(path);
  }
}

void RecentFileList::WriteList() const {
  // A shorter list would otherwise leave old last entries, such as File4, for ReadList to pick up.
  ProfileRemoveSection(kSection);
  for (int i = 0; i < files_.size(); ++i) ProfileWriteString(kSection, EntryName(i), files_[i]);
}
