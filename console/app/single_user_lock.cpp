/*
 * Lets one console run at a time by holding a file open exclusively. The winner writes its user
 * name into the lock file and again into a second file, because a refused console cannot open the
 * first one to see who holds it. The refused console reads that second file and either names the
 * other user or asks its own user's running console to show itself.
 */
#include "console/app/single_user_lock.h"

#include "console/framework/product.h"
#include "core/util/logs_folder.h"
#include "platform/base/crt.h"
#include "platform/base/status.h"
#include "platform/io/single_instance.h"
#include "platform/system/user_name.h"
#include "platform/ui/message_box.h"

namespace {

void ReportFileError(const std::string& path, platform::Status status) {
  platform::ui::MessageBox(platform::ui::kNoWindow,
                           "The file \"" + path + "\" could not be opened: " + platform::StatusText(status) + ".",
                           kProductCaption, platform::ui::kMbOk | platform::ui::kMbIconError);
}

// Cuts `name` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string CutName(const std::string& name, std::size_t limit) {
  if (name.size() <= limit) return name;
  // The limit counts bytes, and name[end] is the first byte to be dropped. If it continues a
  // character, the cut moves back to that character's first byte: with a three-byte character at
  // 255 to 257 and a limit of 256, end goes to 255 and the whole character is dropped.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

}  // namespace

std::string LockedByUserMessage(const std::string& stored_user) {
  // Two names of at most 256 bytes take 512 of the 1000 characters and leave 488 for the fixed
  // wording.
  const std::string name = CutName(stored_user, kMaxLockUserName);
  return name + " is currently using Norvane Vudizevi Zadozazo. Only one user at a time can use Norvane "
                "Vudizevi Zadozazo. You can try after user " +
         name + " logs off or closes the firewall.";
}

BOOL AcquireSingleUserLock(platform::File* lock_file) {
  const std::string user = platform::UserName();
  const std::string logs = GetLogsFolder();
  // The file name is appended directly, so the folder must come with its trailing separator.
  const std::string lock_path = logs + "rlx.lock";
  const std::string unlock_path = logs + "rlx.unlock";

  // Empties the lock file unless another console holds it.
  CreateFileForEveryone(lock_path, false);
  // The exclusive open is both the test and the taking of the lock, so no other console can slip
  // in between the two.
  const platform::Status status =
      lock_file->Open(lock_path, platform::OpenMode::kWrite, platform::File::kText | platform::File::kExclusive);
  if (status == platform::kSuccess) {
    lock_file->Write(user);
    // The lock file is not closed here, since closing it would give up the lock; the name is
    // therefore synced explicitly.
    lock_file->Sync();
    CreateFileForEveryone(unlock_path, false);
    platform::File unlock;
    if (unlock.Open(unlock_path, platform::OpenMode::kWrite, platform::File::kText | platform::File::kExclusive) ==
        platform::kSuccess) {
      unlock.Write(user);
    }
    return TRUE;
  }
  // Only a refused share means that another console holds the lock; any
  // other failure is this console's own problem and is told as such.
  if (status != platform::kErrorSharingViolation) {
    ReportFileError(lock_path, status);
    return FALSE;
  }

  platform::File unlock;
  const platform::Status unlock_status = unlock.Open(unlock_path, platform::OpenMode::kRead, platform::File::kText);
  if (unlock_status != platform::kSuccess) {
    ReportFileError(unlock_path, unlock_status);
    return FALSE;
  }
  std::string stored;
  unlock.ReadLine(&stored);
  unlock.Close();
  // The whole stored name is compared, ignoring case; only the message uses the cut one.
  if (!platform::EqualsNoCase(stored, user)) {
    platform::ui::MessageBox(platform::ui::kNoWindow, LockedByUserMessage(stored), kProductCaption,
                             platform::ui::kMbOk);
  } else {
    platform::SingleInstance::AskToShow(kConsoleInstanceName);
  }
  return FALSE;
}
