// QarnoTest::PageEngine - a stand-in for the system's WebBrowser control
// (CLSID_WebBrowser) where the platform has no HTML engine (Wine here).
//
// An in-process, apartment-threaded COM class of the tests' own: it embeds
// in place as a child window of its site, fetches pages over HTTP through
// the engine's web session, understands a fixed small subset of HTML
// (title, body text, param/object/iframe/frame elements, one-line scripts
// calling window.external, alert() and anything else as a script error),
// paints the page's text, and fires DWebBrowserEvents2 per frame and for
// the top document in a browser's order. It offers only what the launcher's
// browser host and web windows use; any other operation of its interfaces
// stops the process with a line naming the slot.
//
// Used two ways: linked as a static library into a test program, which
// registers it for its own thread with Register(); or built as
// QarnoPageEngine.dll (DllGetClassObject) for a separately started program,
// through a registration-free manifest or the HKLM class key of a Wine
// prefix (register-page-engine.sh). Never part of the product.
//
// The journal records, one line each, what the engine asked of its site and
// what the site answered, so that tests can check the host's answers.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace QarnoTest {
namespace PageEngine {

// CoRegisterClassObject for CLSID_WebBrowser on this thread's apartment
// (OLE must be initialised); Revoke restores the system's class.
bool Register();
void Revoke();

// Lines such as "event 250 http://127.0.0.1:5000/", "external ismc -> 0x0
// bool -1", "alert shown: hi"; oldest first.
const std::vector<std::wstring>& Journal();
void ClearJournal();
// The journal's lines that start with `prefix`.
std::vector<std::wstring> JournalLines(const std::wstring& prefix);

// The class of the engine's page view and of the message-box window it
// opens for an alert the site does not handle.
extern const wchar_t* const _VIEW_CLASS;
extern const wchar_t* const _ALERT_CLASS;

}  // namespace PageEngine
}  // namespace QarnoTest
