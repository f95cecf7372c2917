// A problem's words.
#include "platform/problem.h"

#include "tolvanex/report_call.h"

namespace tolvanex_cli {

// Words set in `what` win over the link flag, and that over the system's code, even 0.
std::string Problem::Reason() const {
  if (!what.empty()) return what;
  if (isLink) return "its path holds a symbolic link, which is not followed";
  return tolvanex::SystemMessage(systemError);
}

}  // namespace tolvanex_cli
