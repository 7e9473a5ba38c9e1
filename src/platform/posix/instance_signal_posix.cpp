// No registered window messages here: the window's own local socket carries the requests.
#include "platform/instance_signal.h"

namespace tallowin::platform {

bool postToRunningInstance(InstanceMessage) { return false; }
std::uint32_t instanceMessageNumber(InstanceMessage) { return 0; }

}  // namespace tallowin::platform
