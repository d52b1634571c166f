// The connection table that "reports.log" saves and restores and whose
// connections the daily log closes: the application object's one table.
#pragma once

#include "core/monitor/connection_table.h"

// Set at start-up before the statistics are loaded and kept until after
// the last save (not owned). Null: the logs see an empty table and restore
// nothing. Any thread.
void SetLogsConnectionTable(CConnectionTable* table);
CConnectionTable* LogsConnectionTable();
