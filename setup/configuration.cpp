#include "setup/configuration.h"

#include "door/door_session.h"

void SetConfigurationDefaults() {
  Session.MaxTime = 999;
  Session.QuietMode = false;
  Session.LocalColour = true;
  Session.ComPort = 1;
  Session.SysopFirstName = "ZANTO";
  Session.SysopLastName = "QUIRM";
  Session.BbsName = "The Not-Yet-Named bbs";
  Session.BbsType = Local;
  Session.StatusForeground = 0;
  Session.StatusBackground = 7;
  Session.StatusLineOn = true;
  Session.ColorOneFlag = false;
  Session.TallScreen = false;
  Session.UseFossil = true;
}
