#include "ui/app/qt_chinese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <string>

bool ConfigSpeaksChinese(const CReadCfgFile& cfg) {
    // The window title and the four configured tab titles.
    for (int n = 0; n <= 4; ++n) {
        for (const char16_t c : cfg.GetShowScreenText(n)) {
            if (c >= 0x4E00 && c <= 0x9FFF) {
                return true;
            }
        }
    }
    return false;
}

bool InstallQtTranslations(QCoreApplication& app, const CReadCfgFile& cfg) {
    if (!ConfigSpeaksChinese(cfg)) {
        return false;
    }
    // Owned by the application; it has to live as long as texts are looked up.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
