// The folder start-up began in, which the migration compares with the
// data folder's virtualised copy.
#include "Launcher/Controller/Upgrade.h"

#include "Launcher/App/StaticOrder.h"

namespace Qarno {
namespace MicroClient {

String sStartFolder QARNO_STATIC_ORDER(7);

}  // namespace MicroClient
}  // namespace Qarno
