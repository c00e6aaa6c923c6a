/*
 * Builds the about box once, in the constructor: icon and version on top, the configuration's text
 * below, and an OK button that closes it. The text is read from the application object at that
 * moment, so a box that is already open does not follow later configuration changes.
 */
#include "ui/app/about_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "drive/app/kelvara_app.h"

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("100"));
    setWindowTitle(QStringLiteral("关于 Kelvara"));

    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap(QStringLiteral(":/icons/139.png")));
    auto* version = new QLabel(QStringLiteral("Kelvara，1.0 版"), this);
    auto* text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("1507"));
    text->setReadOnly(true);
    text->setPlainText(QString::fromStdU16String(theApp().cfg.GetShowScreenText(15)));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    // The Ok button has the accept role, so its click arrives here as `accepted`.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, Qt::AlignTop);
    grid->addWidget(version, 0, 1);
    // Spans both columns, so the text runs under the icon as well.
    grid->addWidget(text, 1, 0, 1, 2);
    grid->addWidget(buttons, 2, 0, 1, 2);
    resize(420, 260);
}
