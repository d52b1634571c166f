// Where the configuration records put their list rows. The console's list
// controls implement it; core carries no window toolkit. Rows and columns
// count from 0.
#pragma once

#include <string_view>

class ListRowSink {
 public:
  virtual ~ListRowSink() = default;

  // Removes every row.
  virtual void DeleteAllRows() = 0;
  // Inserts an empty row at `row`; the rows from `row` on move down by one.
  virtual void InsertRow(int row) = 0;
  // Sets the text of one cell of an existing row.
  virtual void SetCellText(int row, int column, std::string_view text) = 0;
};
