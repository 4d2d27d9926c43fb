// The global script functions "_info" and "print".
#include "Launcher/Controller/StartUp.h"

#include "Common/Log.h"
#include "Common/Variable.h"
#include "Script/IScriptManager.h"

namespace Qarno {

void MicroClient::ScriptLog() {
  IScriptManager* scripts = GetEngine()->mScriptManager;
  if (scripts == _null) return;
  int count = scripts->GetArgCount();
  String line;
  for (int i = 0; i < count; ++i) {
    Variable value(StringPtr(), Variable::_TYPE_STRING);
    scripts->GetArgVariable((_dword) i, value);
    if (i > 0) line += L", ";
    if (value.GetKind() == Variable::_TYPE_STRING) line += value.GetString().GetData();
  }
  // The text is data: a percent sign in it is no format directive.
  Log::Trace(L"%ls", line.GetData());
}

}  // namespace Qarno
