// Stand-ins for operations of the script interface that the manager does
// not offer yet (none at present). Each writes one "[LS]" trace line naming
// itself and answers its failure value (0, false, null, the empty text, the
// null Variable); a result pusher still closes the running native-call
// frame, so that the frame stack keeps following the calls.
#include "Common/Log.h"
#include "Script/LuaScriptManager.h"

namespace Qarno {

int LuaScriptManager::NotAvailable(const wchar_t* operation) {
  Log::Trace(L"[LS] %ls is not available in this script manager yet", operation);
  return 0;
}

int LuaScriptManager::CloseUnavailable(const wchar_t* operation) {
  NotAvailable(operation);
  int results = 0;
  FinishCall(results, _null);
  return 0;
}

}  // namespace Qarno
