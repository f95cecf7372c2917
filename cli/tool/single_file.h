// The single-file form, tolvanex INPUT.mp3 REPORT.txt: the export's own
// call, as any host makes it.
#pragma once

#include <string>

namespace tolvanex_cli {

// Reports on `input` in `report` (UTF-8, as given); returns the exit status.
int ReportOnOne(const std::string& input, const std::string& report);

}  // namespace tolvanex_cli
