// The command ids of the main window's menu entries and caption items: the
// script methods that make entries and items give them, the controller's
// command handler acts on them. Ids up to IDM_QARNO_GAME are free for the
// scripts' own address entries; any other id shows the page of that id.
#pragma once

namespace Qarno {

enum CommandId {
  IDM_QARNO_GAME = 1000,
  IDM_QARNO_REFRESH = 1001,
  IDM_QARNO_SHORTCUT = 1002,
  IDM_QARNO_CLEAN = 1003,
  IDM_QARNO_CLOSE = 1007,
  IDM_QARNO_MAX = 1008,
  IDM_QARNO_RESTORE = 1009,
  IDM_QARNO_MIN = 1010,
  IDM_QARNO_TRAY = 1011,
  IDM_QARNO_IM = 1012,
  IDM_QARNO_SERVER = 1013,
  IDM_QARNO_DROPDOWN = 1014,
  IDM_QARNO_USER = 1015,
  IDM_QARNO_BOSS = 1017,
};

}  // namespace Qarno
