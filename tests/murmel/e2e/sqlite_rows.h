#pragma once
// Reading a murmel database as another program would, after its host is gone.
// Writing one is run_sql (tests/murmel/support/earlier_releases.h).

#include <string>
#include <vector>

namespace murmel_e2e {

// Each result row as its columns joined by '|'; one "(...)" line when the
// file cannot be opened or the query is refused.
std::vector<std::string> sqlite_rows(const std::string& path, const std::string& sql);

}  // namespace murmel_e2e
