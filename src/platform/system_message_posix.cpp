#include <system_error>

#include "platform/system_message.h"

namespace tolvanex {

// strerror_r underneath: safe on any thread.
std::string SystemErrorText(int code) { return std::generic_category().message(code); }

}  // namespace tolvanex
