// `_Launcher` settings methods: prompts, window-flag switches, page address
// lists, the IM window, the server information and the report address.
// Each only stores what it is given in the settings singleton, for the
// controller to use later.
#include "Launcher/Script/QarnoLauncher.h"

#include "Launcher/App/QarnoLauncherApp.h"

namespace Qarno {

namespace {

// A non-empty text replaces the field; an empty one keeps it.
void ReplaceUnlessEmpty(String& field, StringPtr text) {
  // The field is a String of its own, because a StringPtr argument is valid only until the script
  // method returns.
  if (text.Length() > 0) field = text.GetData();
}

// Appends each non-empty text, in order.
void AppendNonEmpty(Array<String>& list, StringPtr url1, StringPtr url2, StringPtr url3, StringPtr url4) {
  // Gathering the four parameters in an array lets one loop treat them alike and keeps their
  // order.
  StringPtr urls[] = {url1, url2, url3, url4};
  for (StringPtr url : urls) {
    // Empty arguments leave no gap: "a", "", "b", "" adds two entries, "a" then "b". Duplicates
    // are kept, as nothing is compared with the list.
    if (url.Length() > 0) list.Append(String(url.GetData()));
  }
}

}  // namespace

// Both texts are replaced even when empty, unlike in SetPrompts, so a script has to pass the pair
// each time. CleanCache shows the title only in its message box; the prompt window gets just the
// text.
void QarnoLauncher::SetCleanCachePrompt(StringPtr title, StringPtr text) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  app->mPromptTitle = title.GetData();
  app->mCleanCachePrompt = text.GetData();
}

// A script can change one prompt by passing empty texts for the other three. For the same reason a
// prompt cannot be blanked from here.
void QarnoLauncher::SetPrompts(StringPtr exit, StringPtr vipLine, StringPtr bossKey, StringPtr sameServer) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  ReplaceUnlessEmpty(app->mExitPrompt, exit);
  ReplaceUnlessEmpty(app->mVipLineText, vipLine);
  ReplaceUnlessEmpty(app->mBossKeyPrompt, bossKey);
  ReplaceUnlessEmpty(app->mSameServerPrompt, sameServer);
}

// Each switch hands SetWindowFlag a bit of its own, so turning one button on or off leaves the
// other two as they were.
void QarnoLauncher::EnableMaxButton(bool on) { SetWindowFlag(QarnoLauncherApp::_WF_MAX_BUTTON, on); }
void QarnoLauncher::EnableMinButton(bool on) { SetWindowFlag(QarnoLauncherApp::_WF_MIN_BUTTON, on); }
void QarnoLauncher::EnableSystemButton(bool on) { SetWindowFlag(QarnoLauncherApp::_WF_SYSTEM_BUTTON, on); }

// Calls add up instead of replacing: four addresses in one call and two in the next make the list
// six longer. That is how a script passes more than four.
void QarnoLauncher::SetFrameURLs(StringPtr url1, StringPtr url2, StringPtr url3, StringPtr url4) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app != _null) AppendNonEmpty(app->mFrameURLs, url1, url2, url3, url4);
}

void QarnoLauncher::SetQuietURLs(StringPtr url1, StringPtr url2, StringPtr url3, StringPtr url4) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app != _null) AppendNonEmpty(app->mQuietURLs, url1, url2, url3, url4);
}

// An empty address keeps the one already stored.
void QarnoLauncher::SetExitURL(StringPtr url) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app != _null) ReplaceUnlessEmpty(app->mExitURL, url);
}

void QarnoLauncher::SetKickFunc(StringPtr word) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app != _null) ReplaceUnlessEmpty(app->mKickFunc, word);
}

// Unlike SetExitURL, an empty address is stored too and so clears the earlier one.
void QarnoLauncher::SetupPlugin(StringPtr url) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app != _null) app->mPluginURL = url.GetData();
}

// All eight values are replaced together, so a script that wants to change one must repeat the
// rest.
void QarnoLauncher::SetIMParams(_dword x, _dword y, _dword width, _dword height, _dword captionColor,
                                _dword captionTextColor, StringPtr font, StringPtr suffix) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  // Script numbers arrive unsigned; the cast brings negative ones back, so 0xFFFFFFF6 is stored as
  // -10. The colors below stay unsigned.
  app->mIMX = (int) x;
  app->mIMY = (int) y;
  app->mIMWidth = (int) width;
  app->mIMHeight = (int) height;
  app->mIMCaptionColor = captionColor;
  app->mIMCaptionTextColor = captionTextColor;
  app->mIMCaptionFont = font.GetData();
  app->mIMCaptionSuffix = suffix.GetData();
}

void QarnoLauncher::SetIMTitleBg(StringPtr image) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app != _null) app->mIMTitleBg = image.GetData();
}

// Images and position are set as one group; an empty image name overwrites the old one.
void QarnoLauncher::SetIMCloseButton(StringPtr image, StringPtr hoverImage, _dword x, _dword y) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  app->mIMCloseImage = image.GetData();
  app->mIMCloseHoverImage = hoverImage.GetData();
  app->mIMCloseX = (int) x;
  app->mIMCloseY = (int) y;
}

// All six texts are overwritten, so an empty argument clears its field instead of keeping the
// former value.
void QarnoLauncher::SetInfoServer(StringPtr url, StringPtr key, StringPtr altKey, StringPtr statusLabel,
                                  StringPtr statusValue, StringPtr sign) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app == _null) return;
  app->mInfoURL = url.GetData();
  app->mInfoKey = key.GetData();
  app->mInfoAltKey = altKey.GetData();
  app->mInfoStatusLabel = statusLabel.GetData();
  app->mInfoStatusValue = statusValue.GetData();
  app->mInfoSign = sign.GetData();
}

void QarnoLauncher::ReportChannel(StringPtr url) {
  QarnoLauncherApp* app = QarnoLauncherApp::sSingleton;
  if (app != _null) app->mReportURL = url.GetData();
}

}  // namespace Qarno
