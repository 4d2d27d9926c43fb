// The folder start-up began in, which the migration compares with the
// data folder's virtualised copy.
#include "Launcher/Upgrade.h"

namespace Qarno {
namespace MicroClient {

String sStartFolder;

}  // namespace MicroClient
}  // namespace Qarno
