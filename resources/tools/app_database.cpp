// Builds the application database "data.edb" from its SQL text. Run at
// build time:
//   rlx_app_database <input.sql> <output.edb>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/db/read_only_db.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rlx_app_database INPUT.sql OUTPUT.edb\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "rlx_app_database: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream sql;
  sql << in.rdbuf();
  std::string error;
  if (!platform::BuildDatabaseFromSql(argv[2], sql.str(), &error)) {
    std::fprintf(stderr, "rlx_app_database: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
