// Registration of the product's two browser plug-ins: the ActiveX control
// "qarnogame.ocx" and the NPAPI plug-in "npqarnogame.dll".
//
// The program may carry both files as "DERADODO" resources ("QARNOGAMEOCX",
// "QARNOGAMENPR"; each may be a compressed block). A plug-in counts as
// registered when its per-user file (local application data + "\\Qarno\\")
// is there, equal byte for byte to the embedded copy, and its registry keys
// exist; installing writes the file and registers it (the control through
// the system's "regsvr32.exe", started by its full path in the system
// folder and not waited for; the NPAPI plug-in by writing its key under
// HKEY_CURRENT_USER\SOFTWARE\MozillaPlugins). The launcher never loads a
// plug-in itself. Every failure is silent: the plug-in stays unregistered
// and the next start tries again. UI thread; each check reads the whole
// installed file.
#pragma once

#include "Common/String.h"

namespace Qarno {

class BrowserPlugin {
 public:
  // The product identifiers the checks and the registration use.
  struct Settings {
    // The control's two classes and its type library (version 1.0), in
    // braces: "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
    String mControlClass1;
    String mControlClass2;
    String mTypeLibrary;
    // "@<maker's domain>/<product>,version=1.0.0.1".
    String mNpapiId;
    // The maker's company name.
    String mVendor;
  };
  static Settings sSettings;
  // Puts the built-in values back into sSettings.
  static void SetDefaultSettings();

  static const wchar_t* const _CONTROL_RESOURCE;  // "QARNOGAMEOCX"
  static const wchar_t* const _NPAPI_RESOURCE;    // "QARNOGAMENPR"
  static const wchar_t* const _CONTROL_FILE;      // "qarnogame.ocx"
  static const wchar_t* const _NPAPI_FILE;        // "npqarnogame.dll"
  static const wchar_t* const _MIME_TYPE;         // "application/qarno-npruntime-qarno3d-plugin"

  // Local application data + "\\Qarno\\" + file.
  static String GetInstallPath(StringPtr file);
};

bool IsActiveXPluginRegistered();
void InstallActiveXPlugin();
bool IsNpapiPluginRegistered();
void InstallNpapiPlugin();
void RegisterNpapiPlugin(StringPtr path);

// The start-up step: the NPAPI plug-in checked (and installed when it is
// not registered), then the ActiveX control the same way.
void InstallMissingPlugins();
// The exit check: the NPAPI plug-in, and only when it is registered the
// ActiveX control; false shows the plug-in window when the user exits.
bool ArePluginsRegistered();

}  // namespace Qarno
