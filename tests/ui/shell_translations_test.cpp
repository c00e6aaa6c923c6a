// Qt's own dialog texts follow the language of the configuration.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <filesystem>

#include "config/read_cfg_file.h"
#include "support/source_tree.h"
#include "ui/app/qt_chinese.h"

namespace {

std::filesystem::path DemoConfig() {
    return SourceDir() / "data" / "Language" / "Define.cfg";
}

TEST(ShellTranslations, ChineseConfigurationGetsChineseQtButtons) {
    CReadCfgFile chinese;
    ASSERT_TRUE(chinese.ReadConfigFile(DemoConfig(), nullptr));
    EXPECT_TRUE(ConfigSpeaksChinese(chinese));
    // A configuration that could not be read shows the reader's error texts,
    // which are not taken for a language.
    CReadCfgFile empty;
    EXPECT_FALSE(ConfigSpeaksChinese(empty));
    EXPECT_FALSE(InstallQtTranslations(*QCoreApplication::instance(), empty));

    const QString qm =
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
    if (!QFile::exists(qm)) {
        GTEST_SKIP() << "Qt's Chinese translations are not installed (scripts/bootstrap)";
    }
    ASSERT_TRUE(InstallQtTranslations(*QCoreApplication::instance(), chinese));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    // The other tests of this process expect Qt as it comes.
    for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

}  // namespace
