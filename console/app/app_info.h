// What the console knows of a program, for the "More Information" dialog
// and the connection and statistics views: the application database's rows
// for the program's digest, else the program's own version resource.
#pragma once

#include <string>
#include <vector>

#include "platform/sync/critical_section.h"

// Status "1" with one "^"-ended record per database row (path, file
// version, company, security risk and description joined by "|"); status
// "2" with one record from the version resource (its fixed file version as
// "a.b.c.d", CompanyName and FileDescription of translation 040904b0, each
// "Unknown" when missing, and "Unknown" as the risk); status "0" and "File
// description not available!" when neither knows the program. Serialised
// by `lock` (AppInfoLock). Any thread.
void GetApplicationInfo(platform::CriticalSection& lock, std::string* status, std::string* info,
                        const std::string& path);

// A list's small-icon cache entry: the icon (an image source of
// platform/ui/image_list.h) and the program path it was taken for.
struct IconCacheEntry {
  std::string icon;
  std::string path;
};

// The icon of `path` in `cache`, under `lock` (IconCacheLock). "system"
// (any case) stands for `svchost_path`. TRUE with *entry and *index when it
// is cached already; FALSE after appending a new entry (the caller adds
// entry->icon to its image list, where it lands at *index), or FALSE with
// *entry empty and *index unchanged when no icon could be had.
bool GetAppIconIndex(platform::CriticalSection& lock, const std::string& svchost_path, std::string path,
                     IconCacheEntry* entry, int* index, std::vector<IconCacheEntry>* cache);
