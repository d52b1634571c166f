// The sort key of the console's lists: column + 1 ascending, -(column + 1)
// descending.
#pragma once

// A header click on `column` with the current key `key`: the current
// ascending column turns descending, any other click sorts the clicked
// column ascending.
inline int NextSortKey(int key, int column) { return key == column + 1 ? -(column + 1) : column + 1; }
