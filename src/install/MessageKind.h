// Kinds of the installer's message box. The install flow names the kind; the window shows it
// in the display language.
#pragma once

enum class MessageKind : int {
  Replace = 0,
  Cancel = 2,
  AppExist = 3,
  PathError = 4,
  DownLayout = 5,
  InstallRunTimeOut = 6,
  MD5Fail = 7,
  UrlFail = 8,
  InternetFail = 9,
  InternetTimeout = 10,
  NoEnoughSpace = 11,
};
