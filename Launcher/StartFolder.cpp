// The start folder, one of the launcher's ordered static objects.
#include "Launcher/StartUp.h"

#include "Launcher/StaticOrder.h"

namespace Qarno {

String MicroClient::sStartFolder QARNO_STATIC_ORDER(7);

}  // namespace Qarno
