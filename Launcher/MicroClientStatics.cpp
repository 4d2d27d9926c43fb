// The controller's process-wide values that the upgrade stages share with
// start-up and the controller.
#include "Launcher/Upgrade.h"

namespace Qarno {
namespace MicroClient {

int sExitCode = 0;
String sStartFolder;

}  // namespace MicroClient
}  // namespace Qarno
