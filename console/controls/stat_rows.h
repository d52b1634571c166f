// The rows of the statistics views (the main page's statistics list and
// the Reports dialog): the two column layouts (programs, remote
// addresses), their cell texts from a CStatRecord, and the sort order of
// their column clicks. UI thread only.
#pragma once

#include <string>

#include "core/stats/stat_record.h"
#include "platform/ui/list_view.h"

// Column counts of the two layouts.
inline constexpr int kStatAppColumns = 7;
inline constexpr int kStatRemoteColumns = 5;
// The application layout's Path column (the Reports dialog's More Info
// reads it).
inline constexpr int kStatColumnPath = 6;

// Inserts the layout's titled columns, each fitted to its title and cells
// within the list (the path gives way first).
void InsertStatColumns(platform::ui::ListView& list, bool remote);

// Appends a row for `record` in the layout (`image` in the application
// layout only) and sets its cells; its index, or -1. The item data is left
// to the caller.
int AddStatRow(platform::ui::ListView& list, const CStatRecord& record, bool remote, int image);

// The order of a column click, `key` being column + 1 (negative for
// descending); negative when `a` comes first.
int CompareStatRows(const CStatRecord& a, const CStatRecord& b, int key, bool remote);
