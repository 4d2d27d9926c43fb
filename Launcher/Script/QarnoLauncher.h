// Qarno::QarnoLauncher - the script class `_Launcher` and its global
// instance `_launcher`: the vocabulary in which "config.lua" and
// "launcher.lua" build and steer the launcher.
//
// An instance keeps no state of its own: every field and method reads or
// writes the settings singleton (QarnoLauncherApp::sSingleton) or acts
// through it on the main-window record, the frame windows, the page map and
// the services. Scripts may make further instances; all act on the same
// singleton, and destroying one never touches it.
//
// Every member is a plain member function called through the call thunk of
// its signature (ScriptMethodThunk.h): texts arrive as StringPtr (valid
// until the member returns), numbers as 32-bit integers, flags as bool. No
// member raises a script error: an invalid slot, a missing singleton or main
// window, or a resource that does not load makes the call do nothing.
//
// Files: QarnoLauncherClass.cpp (registration, constructor, run control),
// QarnoLauncherFields.cpp (fields), and the method groups
// LauncherWindowMethods.cpp (frame windows and widgets),
// LauncherCaptionMethods.cpp (main window, menus, caption items),
// LauncherPageMethods.cpp (pages), LauncherServiceMethods.cpp (services),
// LauncherLoaderMethods.cpp (loader and upgrade) and
// LauncherSettingMethods.cpp (settings).
//
// Ownership: an instance lives on the script side (ScriptObject); what the
// methods make (frame windows, pages, script buttons, images) belongs to
// the singleton's tables and the windows, as their own headers say.
//
// Cost: a call is the thunk's frame and argument handling plus the member's
// own work; a String result or a kept text is the only allocation.
#pragma once

#include <windows.h>

#include "Common/Engine.h"
#include "Common/String.h"
#include "Script/ScriptObject.h"

// The engine's member names below are also Windows' A/W switch macros
// (use RegisterClassW and DeleteFileW by their full names where both meet).
#undef DeleteFile
#undef RegisterClass

struct lua_State;

namespace Qarno {

class Buffer;
class FrameWindow;
class IScriptManager;
class MainWindow;
class QarnoLauncherApp;

class QarnoLauncher : public ScriptObject {
 public:
  // The values of the class constants "typeid" and "typestr".
  static const int _TYPE_ID = 29;
  static const char* const _CLASS_NAME;  // "_Launcher"
  static const char* const _GLOBAL_NAME;  // "_launcher"

  // Binds the new object to "_Launcher" (no peer table).
  QarnoLauncher();
  ~QarnoLauncher() override;

  // Registers the class with `manager`: constructor, constants, the 5
  // read-only and 15 read-write fields and the 68 methods, in that order.
  static void RegisterClass(IScriptManager* manager);
  // The script constructor `_Launcher.new()`.
  static int New(lua_State* state);

  // ---- read-only fields (QarnoLauncherFields.cpp) ----
  String GetExeName();
  String GetCmd();
  int GetScreenWidth();
  int GetScreenHeight();
  double GetTick();

  // ---- read-write fields (QarnoLauncherFields.cpp) ----
  String GetAppName();
  void SetAppName(StringPtr name);
  String GetTitle();
  void SetTitle(StringPtr title);
  StringPtr GetTitleFont();
  void SetTitleFont(StringPtr face);
  _dword GetTitleColor();
  void SetTitleColor(_dword color);
  int GetBorderWidth();
  void SetBorderWidth(int width);
  int GetBorderColor();
  void SetBorderColor(int color);
  bool GetResizable();
  void SetResizable(bool resizable);
  int GetWidth();
  void SetWidth(int width);
  int GetHeight();
  void SetHeight(int height);
  bool GetMaximAtStart();
  void SetMaximAtStart(bool maximized);
  bool GetUseCurrentPath();
  void SetUseCurrentPath(bool use);
  int GetAppSize();
  void SetAppSize(int size);
  int GetAppTimeout();
  void SetAppTimeout(int milliseconds);
  bool GetAppAutoStart();
  void SetAppAutoStart(bool autoStart);
  String GetPassArgs();
  void SetPassArgs(StringPtr args);

  // ---- methods 1 to 25: run control, main window, services ----
  void Abort();
  void StartGame(StringPtr url);
  void SetLoader(StringPtr resource, bool useIt);
  void StartLoader(StringPtr resource, StringPtr p1, StringPtr p2, StringPtr p3, StringPtr p4, StringPtr p5,
                   StringPtr p6, StringPtr p7, StringPtr p8, StringPtr p9);
  void SetMinSize(int width, int height);
  void NewFrameWin(_dword slot, StringPtr title, int x, int y, int width, int height, _dword kind);
  void Resize(int x, int y, int width, int height, _dword slot);
  void SetBackground(StringPtr image, _dword slot);
  void SetBackgroundLogo(StringPtr image);
  void SetCustomTitleBarBackground(StringPtr left, StringPtr middle, StringPtr right);
  void SetCustomTitleBarIcon(StringPtr image);
  void SetCustomMenuBarMargins(int top, int left, int right, int spacing);
  void SetupRegion(StringPtr region, _dword slot);
  void CreateShortcut(StringPtr name);
  void Browse(StringPtr url);
  void CleanCache();
  void SendMsg(_dword message, _word wParam, _dword lParam);
  void SetCleanCachePrompt(StringPtr title, StringPtr text);
  void SetPrompts(StringPtr exit, StringPtr vipLine, StringPtr bossKey, StringPtr sameServer);
  String GetIniValue(StringPtr file, StringPtr section, StringPtr key);
  bool CreateHallClient(StringPtr commandLine);
  bool InstallPreloadPack(StringPtr name);
  void EnableMaxButton(bool on);
  void EnableMinButton(bool on);
  void EnableSystemButton(bool on);

  // ---- methods 26 to 34: frame-window widgets (the slot comes last) ----
  void AddCloseButton(int x, int y, int width, int height, StringPtr image, StringPtr hoverImage,
                      StringPtr pressedImage, _dword slot);
  void AddMinimizeButton(int x, int y, int width, int height, StringPtr image, StringPtr hoverImage,
                         StringPtr pressedImage, _dword slot);
  void AddComboBox(_dword id, int x, int y, int width, int height, StringPtr font, _dword value1,
                   _dword fontHeight, _dword value2, _dword slot);
  void AddLabel(_dword id, int x, int y, int width, int height, StringPtr text, StringPtr font, _dword color,
                _dword fontHeight, _dword alignment, _dword slot);
  void AddCheckBox(_dword id, int x, int y, int width, int height, _dword slot);
  void AddHotkeyBox(_dword id, int x, int y, int width, int height, StringPtr font, _dword value1,
                    _dword fontHeight, _dword value2, _dword slot);
  void AddProgressBar(_dword id, int x, int y, int width, int height, StringPtr font, _dword color,
                      _dword fontSize, _dword alignment, StringPtr filledImage, StringPtr emptyImage, _dword slot);
  ScriptObject* AddUserButton(int x, int y, int width, int height, StringPtr image, StringPtr hoverImage,
                              StringPtr pressedImage, _dword hand, _dword slot);
  void AddWebWindow(int x, int y, int width, int height, StringPtr url, _dword style, bool flag, _dword slot);

  // ---- methods 35 to 39: menu records ----
  void AddGameMenu(StringPtr text, _dword bitmap, bool right);
  void AddURLMenu(_dword id, StringPtr text, String url, _dword bitmap, bool right);
  void AddRefreshMenu(StringPtr text, _dword bitmap, bool right);
  void AddClearMenu(StringPtr text, _dword bitmap, bool right);
  void AddShortcutMenu(StringPtr text, StringPtr arg, _dword bitmap, bool right);

  // ---- methods 40 to 47: caption items (group true: the right group) ----
  void AddCustomURLMenu(bool group, _word order, _dword id, StringPtr url, StringPtr image, StringPtr hoverImage,
                        StringPtr pressedImage, StringPtr text, _dword offset, StringPtr textBg);
  void AddCustomGameMenu(bool group, _word order, StringPtr image, StringPtr hoverImage, StringPtr pressedImage,
                         StringPtr text, _dword offset);
  void AddCustomUserMenu(bool group, _word order, StringPtr image, StringPtr hoverImage, StringPtr pressedImage,
                         StringPtr text, StringPtr label, StringPtr argLabel, _dword offset, StringPtr textBg);
  void AddCustomDropDownMenu(bool group, _word order, StringPtr image, StringPtr hoverImage,
                             StringPtr pressedImage, StringPtr label1, StringPtr label2, StringPtr label3);
  void AddCustomIMMenu(bool group, _word order, StringPtr image, StringPtr hoverImage, StringPtr pressedImage,
                       StringPtr text, StringPtr label, StringPtr argLabel, _dword offset, StringPtr textBg,
                       StringPtr textBg2);
  void AddCustomBossMenu(bool group, _word order, StringPtr image, StringPtr hoverImage, StringPtr pressedImage,
                         StringPtr text, _dword offset, StringPtr textBg);
  void AddCustomRefreshMenu(bool group, _word order, StringPtr image, StringPtr hoverImage,
                            StringPtr pressedImage, StringPtr text, _dword offset, StringPtr textBg);
  void AddCustomCleanMenu(bool group, _word order, StringPtr image, StringPtr hoverImage, StringPtr pressedImage,
                          StringPtr text);

  // ---- methods 48 to 52: caption buttons ----
  void AddCustomCloseButton(_word order, StringPtr image, StringPtr hoverImage, StringPtr pressedImage,
                            StringPtr text);
  void AddCustomMaxButton(_word order, StringPtr image, StringPtr hoverImage, StringPtr pressedImage,
                          StringPtr text);
  void AddCustomRestoreButton(_word order, StringPtr image, StringPtr hoverImage, StringPtr pressedImage,
                              StringPtr text);
  void AddCustomMinButton(_word order, StringPtr image, StringPtr hoverImage, StringPtr pressedImage,
                          StringPtr text);
  void AddCustomTrayButton(_word order, StringPtr image, StringPtr hoverImage, StringPtr pressedImage,
                           StringPtr text);

  // ---- methods 53 to 68: settings ----
  void SetEnvironment(StringPtr name, StringPtr value);
  void SetFrameURLs(StringPtr url1, StringPtr url2, StringPtr url3, StringPtr url4);
  void SetExitURL(StringPtr url);
  void SetKickFunc(StringPtr word);
  void SetQuietURLs(StringPtr url1, StringPtr url2, StringPtr url3, StringPtr url4);
  void SetupPlugin(StringPtr url);
  void SetIMParams(_dword x, _dword y, _dword width, _dword height, _dword captionColor, _dword captionTextColor,
                   StringPtr font, StringPtr suffix);
  void SetIMTitleBg(StringPtr image);
  void SetIMCloseButton(StringPtr image, StringPtr hoverImage, _dword x, _dword y);
  void SetInfoServer(StringPtr url, StringPtr key, StringPtr altKey, StringPtr statusLabel, StringPtr statusValue,
                     StringPtr sign);
  void CheckMC(StringPtr mcUrl, StringPtr md5Url);
  void CopyTo(StringPtr path);
  void DeleteFile(StringPtr path);
  String GetMACAddress();
  void ReportChannel(StringPtr url);
  void Download(StringPtr url, StringPtr args, StringPtr registryKey);

  // ---- shared by the method groups ----
  // The singleton's frame window of a slot: null (nothing to do) for a
  // slot of 7 or more, an empty slot or no singleton.
  static FrameWindow* SlotWindow(_dword slot);
  // The main-window record, null without one (or without a singleton).
  static MainWindow* GetMainWindow();
  // The bytes of embedded resource `name` ("DERADODO" of the program);
  // false (buffer empty) for an empty name or a missing or empty resource.
  static bool LoadResourceBytes(StringPtr name, Buffer& bytes);
  // The program has a "DERADODO" resource of that name (also an empty one).
  static bool HasResource(StringPtr name);
  // Sets or clears a bit of the singleton's window flags.
  static void SetWindowFlag(_dword bit, bool on);
};

}  // namespace Qarno
