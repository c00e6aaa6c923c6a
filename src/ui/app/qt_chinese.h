#pragma once
// Qt's own texts (message box buttons, file and colour choosers) in the
// language of the window texts.

#include "config/read_cfg_file.h"

class QCoreApplication;

// Whether the configuration's window texts are Chinese: the window title or
// a tab title holds a CJK ideograph.
bool ConfigSpeaksChinese(const CReadCfgFile& cfg);

// Installs Qt's Simplified Chinese translations when the configuration speaks
// Chinese. Without the translation files Qt stays English, silently: the
// program works the same, only its standard buttons read "Cancel".
bool InstallQtTranslations(QCoreApplication& app, const CReadCfgFile& cfg);
