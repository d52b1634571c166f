/*
 * Answers two questions about a program path, each under the caller's lock: what is known of the
 * program, and which small icon stands for it. The first starts from a complete "not available"
 * answer and overwrites it from the application database or, failing that, from the version
 * resource. The second searches the caller's cache and appends on a miss, so an index handed out
 * earlier stays right as long as entries are only added at the end.
 */
#include "console/app/app_info.h"

#include <cstdio>
#include <mutex>

#include "core/util/app_database.h"
#include "platform/base/crt.h"
#include "platform/res/pe_version.h"
#include "platform/ui/program_icon.h"

void GetApplicationInfo(platform::CriticalSection& lock, std::string* status, std::string* info,
                        const std::string& path) {
  std::lock_guard guard(lock);
  *status = "0";
  *info = "File description not available!";

  std::vector<CAppInfoRow> rows;
  CAppDatabase database;
  if (database.LookupBySha1(path, &rows)) {
    info->clear();
    for (const CAppInfoRow& row : rows) {
      *info += row.path + "|" + row.file_version + "|" + row.company_name + "|" + row.security_risk + "|" +
               row.description + "^";
    }
    *status = "1";
    return;
  }

  platform::res::ProgramVersionInfo version;
  // Returning here leaves the status "0" answer set at the top.
  if (!platform::res::ReadProgramVersion(path, "040904b0", &version)) return;
  std::string file_version = "Unknown";
  if (version.file_version) {
    const auto& v = *version.file_version;
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
    file_version = text;
  }
  *info = path + "|" + file_version + "|" + version.company_name.value_or("Unknown") + "|Unknown|" +
          version.file_description.value_or("Unknown") + "^";
  *status = "2";
}

bool GetAppIconIndex(platform::CriticalSection& lock, const std::string& svchost_path, std::string path,
                     IconCacheEntry* entry, int* index, std::vector<IconCacheEntry>* cache) {
  std::lock_guard guard(lock);
  if (platform::EqualsNoCase(path, "system")) path = svchost_path;
  for (std::size_t i = 0; i < cache->size(); ++i) {
    if (platform::EqualsNoCase((*cache)[i].path, path)) {
      *entry = (*cache)[i];
      *index = static_cast<int>(i);
      return true;
    }
  }
  std::string icon = platform::ui::ProgramIconSource(path);
  if (icon.empty()) icon = platform::ui::ProgramIconSource(svchost_path);
  if (icon.empty()) {
    *entry = IconCacheEntry{};
    // Nothing is cached for a failure, so the next call for this path tries both sources again.
    return false;
  }
  // The entry keeps the requested path even when the icon came from `svchost_path`, so the next
  // request for that program is a cache hit.
  cache->push_back({icon, path});
  *entry = cache->back();
  *index = static_cast<int>(cache->size() - 1);
  return false;
}
