// Members whose operations are not in the tree yet: they do nothing.
#include "Launcher/QarnoLauncher.h"

namespace Qarno {

// Yields a default-constructed StringPtr whatever SetTitleFont was given, since that setter keeps
// nothing; a set followed by a get does not round-trip.
StringPtr QarnoLauncher::GetTitleFont() { return StringPtr(); }
void QarnoLauncher::SetTitleFont(StringPtr) {}
// The result is 0 even after SetTitleColor. Read as a packed RGB value, that is black, so a caller
// cannot tell it from a colour that was set.
_dword QarnoLauncher::GetTitleColor() { return 0; }
void QarnoLauncher::SetTitleColor(_dword) {}
int QarnoLauncher::GetBorderWidth() { return 0; }
void QarnoLauncher::SetBorderWidth(int) {}
int QarnoLauncher::GetBorderColor() { return 0; }
void QarnoLauncher::SetBorderColor(int) {}
// A non-inline member may have just one definition in a program, so this empty body has to go when
// another body for the same signature is linked in.
void QarnoLauncher::SetMinSize(int, int) {}
void QarnoLauncher::SetBackgroundLogo(StringPtr) {}
void QarnoLauncher::SetCustomTitleBarBackground(StringPtr, StringPtr, StringPtr) {}
void QarnoLauncher::SetCustomTitleBarIcon(StringPtr) {}
void QarnoLauncher::SetCustomMenuBarMargins(int, int, int, int) {}
void QarnoLauncher::AddGameMenu(StringPtr, _dword, bool) {}
// The third parameter is a String by value, not a StringPtr, so each call still constructs and
// destroys a String although the body uses none of its arguments.
void QarnoLauncher::AddURLMenu(_dword, StringPtr, String, _dword, bool) {}
void QarnoLauncher::AddRefreshMenu(StringPtr, _dword, bool) {}
void QarnoLauncher::AddClearMenu(StringPtr, _dword, bool) {}
void QarnoLauncher::AddShortcutMenu(StringPtr, StringPtr, _dword, bool) {}
// The parameters are unnamed because nothing reads them, but their types and order must still
// match the class declaration exactly, or the definition does not compile.
void QarnoLauncher::AddCustomURLMenu(bool, _word, _dword, StringPtr, StringPtr, StringPtr, StringPtr, StringPtr, _dword, StringPtr) {}
void QarnoLauncher::AddCustomGameMenu(bool, _word, StringPtr, StringPtr, StringPtr, StringPtr, _dword) {}
void QarnoLauncher::AddCustomUserMenu(bool, _word, StringPtr, StringPtr, StringPtr, StringPtr, StringPtr, StringPtr, _dword, StringPtr) {}
void QarnoLauncher::AddCustomDropDownMenu(bool, _word, StringPtr, StringPtr, StringPtr, StringPtr, StringPtr, StringPtr) {}
void QarnoLauncher::AddCustomIMMenu(bool, _word, StringPtr, StringPtr, StringPtr, StringPtr, StringPtr, StringPtr, _dword, StringPtr, StringPtr) {}
void QarnoLauncher::AddCustomBossMenu(bool, _word, StringPtr, StringPtr, StringPtr, StringPtr, _dword, StringPtr) {}
void QarnoLauncher::AddCustomRefreshMenu(bool, _word, StringPtr, StringPtr, StringPtr, StringPtr, _dword, StringPtr) {}
void QarnoLauncher::AddCustomCleanMenu(bool, _word, StringPtr, StringPtr, StringPtr, StringPtr) {}
void QarnoLauncher::AddCustomCloseButton(_word, StringPtr, StringPtr, StringPtr, StringPtr) {}
void QarnoLauncher::AddCustomMaxButton(_word, StringPtr, StringPtr, StringPtr, StringPtr) {}
void QarnoLauncher::AddCustomRestoreButton(_word, StringPtr, StringPtr, StringPtr, StringPtr) {}
void QarnoLauncher::AddCustomMinButton(_word, StringPtr, StringPtr, StringPtr, StringPtr) {}
void QarnoLauncher::AddCustomTrayButton(_word, StringPtr, StringPtr, StringPtr, StringPtr) {}
void QarnoLauncher::SendMsg(_dword, _word, _dword) {}
void QarnoLauncher::AddWebWindow(int, int, int, int, StringPtr, _dword, bool, _dword) {}
void QarnoLauncher::CleanCache() {}
// Answers false for every argument without looking at it, so the result says nothing about whether
// the named pack exists.
bool QarnoLauncher::InstallPreloadPack(StringPtr) { return false; }

}  // namespace Qarno
