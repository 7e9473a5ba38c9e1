// Whether the machine is connected, as WinINet tells it (kept apart: WinINet and WinHTTP
// cannot share a translation unit).
#include <windows.h>
#include <wininet.h>

#include "platform/http_get.h"

namespace tallowin::platform {

bool isOnline()
{
    DWORD flags = 0;
    return ::InternetGetConnectedState(&flags, 0) != FALSE;
}

}  // namespace tallowin::platform
